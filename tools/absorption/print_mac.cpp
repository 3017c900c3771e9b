// Prints our mass absorption coefficient μ/ρ (cm²/g) for photon energies and absorbers given on
// the command line or, without arguments, for the common line/absorber pairs that
// compare_mac.py checks against an independent compilation. One line each:
// "name<TAB>energy keV<TAB>Z<TAB>mu/rho".
//
//   print_mac            # the built-in pairs
//   print_mac 0.525 14   # O Kα in Si
#include <cstdio>
#include <cstdlib>

#include "models/absorption/MassAbsorption.h"

namespace {

struct Pair {
  const char* name;
  double keV;
  int z;
};

constexpr Pair kPairs[] = {
    {"Cu Ka in Fe", 8.0478, 26}, {"Al Ka in Cu", 1.4869, 29}, {"Si Ka in Si", 1.740, 14},
    {"O Ka in Si", 0.5249, 14},  {"Cu Ka in Cu", 8.0478, 29}, {"Ni Ka in Fe", 7.4781, 26},
    {"Fe Ka in Ni", 6.4039, 28}, {"Al Ka in Al", 1.4869, 13}, {"Mg Ka in Al", 1.2536, 13},
    {"Cu La in Cu", 0.9295, 29}, {"C Ka in Fe", 0.2774, 26},  {"Ag La in Ag", 2.9844, 47},
    {"Au La in Au", 9.713, 79},  {"Au Ma in Au", 2.1216, 79}, {"Si Ka in Au", 1.740, 79},
    {"O Ka in Fe", 0.5249, 26},  {"C Ka in C", 0.2774, 6},    {"N Ka in Fe", 0.3924, 26},
    {"O Ka in Al", 0.5249, 13},  {"Fe La in Fe", 0.7050, 26}, {"Ni La in Ni", 0.8515, 28},
    {"Zn Ka in Cu", 8.6389, 29}, {"Ti Ka in Fe", 4.5108, 26}, {"Ca Ka in Si", 3.6917, 14},
    {"Pb Ma in Pb", 2.3455, 82}, {"U Ma in U", 3.1708, 92},   {"W La in W", 8.3976, 74},
    {"Mo La in Mo", 2.2932, 42}, {"S Ka in Fe", 2.3078, 26},  {"Na Ka in Si", 1.0410, 14}};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const double keV = std::atof(argv[1]);
    const int z = std::atoi(argv[2]);
    std::printf("-\t%g\t%d\t%.5g\n", keV, z, MassAbsorption(static_cast<float>(keV), z));
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: print_mac [ENERGY_KEV Z]\n");
    return 2;
  }
  for (const Pair& p : kPairs) {
    std::printf("%s\t%g\t%d\t%.5g\n", p.name, p.keV, p.z,
                MassAbsorption(static_cast<float>(p.keV), p.z));
  }
  return 0;
}
