/*
 * Computes X-ray mass absorption coefficients band by band and fills a Simulation's
 * emitter-by-absorber table with them. MassAbsorption dispatches on photon energy: up to 1.01 keV
 * to HenkeEbisuMac, which reopens the two coefficient files on each call, finds the two tabulated
 * energies around E and interpolates; above, to ParametrisedMac, which picks a Heinrich
 * coefficient set by the edge interval holding E and evaluates its polynomials in Z. ZaluzecMac
 * serves hydrogen, which HenkeEbisuMac hands to it, and six other elements between 185 and 1487
 * eV, passing their other energies back to MassAbsorption. BuildAbsorptionTable shares one
 * MacProblems over all its lookups, so a missing file yields one message.
 */
#include "models/absorption/MassAbsorption.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boost_logging/Logging.h"
#include "models/ElementTables.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/simul.h"

namespace {

// Returned by BuildAbsorptionTable as the single user message, whatever number of lookups found
// the files missing.
const std::string kTablesMissing = "Kcoeff.prn or Lcoeff.prn not found!";

// Where each reference energy is tabulated: file (0 kcoeff.prn, 1 lcoeff.prn) and column (from 1).
struct TableColumn {
  int file;
  int column;
};
constexpr std::array<TableColumn, 14> kReferenceColumns = {{{0, 1},
                                                            {0, 2},
                                                            {0, 3},
                                                            {1, 1},
                                                            {0, 4},
                                                            {1, 3},
                                                            {1, 4},
                                                            {0, 5},
                                                            {1, 5},
                                                            {1, 6},
                                                            {0, 6},
                                                            {1, 7},
                                                            {1, 8},
                                                            {1, 9}}};
// Numbers per row in kcoeff.prn and lcoeff.prn respectively; ReadTableValue counts
// whitespace-separated numbers, so only these counts, not line breaks, locate a value.
constexpr std::array<int, 2> kRowLength = {7, 10};

// Reads the number in `column` of the row of element Z (the first row holds Z = 3). False when
// the file ends or holds something that is not a number before it.
bool ReadTableValue(std::ifstream& in, int z, int rowLength, int column, float& value) {
  // Zero-based position of the wanted number from the start of the file: for Z = 5, a row of 7 and
  // column 3, skip = 2·7 + 2 = 16, so 17 numbers are read and the last kept.
  const long skip = static_cast<long>(z - 3) * rowLength + (column - 1);
  float number = 0.0f;
  for (long i = 0; i <= skip; ++i) {
    if (!(in >> number)) return false;
  }
  value = number;
  return true;
}

// p(Z) = c0 + c1 Z + c2 Z² + …
template <std::size_t N>
double Polynomial(const std::array<double, N>& c, double z) {
  double value = 0.0;
  // Horner's scheme from the highest coefficient down: for c = {1, 2, 3} and z = 2 it gives 3,
  // then 3·2 + 2 = 8, then 8·2 + 1 = 17 = 1 + 2·2 + 3·4. Unlisted trailing entries of the arrays
  // are zero and add nothing.
  for (std::size_t i = N; i-- > 0;) value = value * z + c[i];
  return value;
}

// One coefficient set of Heinrich's parametrisation: the factor C, the exponent n of the
// wavelength and the edge-shape parameters a and b (eV), each a polynomial in Z.
struct HeinrichSet {
  std::array<double, 6> c;
  std::array<double, 4> n;
  std::array<double, 5> a;
  std::array<double, 5> b;
};

// K. F. J. Heinrich, "Mass absorption coefficients for electron probe microanalysis", Proc. 11th
// Int. Congr. on X-Ray Optics and Microanalysis, London (Ontario) 1986, p. 67.
constexpr HeinrichSet kAboveKLight = {{-2.87536e-4, 1.808599e-3},
                                      {3.34745, 0.02652873, -0.01273815},
                                      {24.4545, 155.6055, -14.15422},
                                      {-103, 18.2}};
constexpr HeinrichSet kAboveK = {{5.253e-3, 1.33257e-3, -7.5937e-5, 1.69357e-6, -1.3975e-8},
                                 {3.112, -0.0121},
                                 {0, 47, 6.52, -0.152624},
                                 {0}};
constexpr HeinrichSet kLShell = {
    {-9.24e-5, 1.41478e-4, -5.24999e-6, 9.85296e-8, -9.07306e-10, 3.19245e-12},
    {2.7575, 1.889e-3, -4.982e-5},
    {0, 17.8096, 0.067429, 0.01253775, -1.16286e-4},
    {0}};
constexpr std::array<double, 4> kBelowL3N = {0.5385, 0.084597, -1.08246e-3, 4.4509e-6};
constexpr std::array<double, 5> kBelowL3A = {0, 10.2575657, -0.822863477, 2.63199611e-2,
                                             -1.8641019e-4};
constexpr std::array<double, 6> kBelowL3CLight = {1.889757e-2, -1.8517159e-3, 6.9602789e-5,
                                                  -1.1641145e-6, 7.2773258e-9};
constexpr std::array<double, 6> kBelowL3CHeavy = {3.0039e-3, -1.73663566e-4, 4.0424792e-6,
                                                  -4.0585911e-8, 1.497763e-10};
constexpr std::array<double, 5> kBelowL3BLight = {0, 5.654, -0.536839169, 0.018972278,
                                                  -1.683474e-4};
constexpr std::array<double, 5> kBelowL3BHeavy = {0, -1232.4022, 51.114164, -0.699473097,
                                                  3.1779619e-3};
// M range: C = f0·f1 times the sub-shell factor f2 (M1–M2), f3 (M2–M3), 0.95 (M3–M4) or f4
// (M4–M5); b is a multiple of the M4 edge.
constexpr std::array<double, 6> kMF0 = {7.7708e-5, -7.83544e-6, 2.209365e-7, -1.29086e-9};
constexpr std::array<double, 6> kMF1 = {1.406, 0.0162, -6.561e-4, 4.865e-6};
constexpr std::array<double, 6> kMF2 = {0.584, 0.01955, -1.285e-4};
constexpr std::array<double, 6> kMF3 = {1.082, 1.366e-3};
constexpr std::array<double, 6> kMF4 = {1.6442, -0.048, 4.0664e-4};
constexpr std::array<double, 4> kMN = {3, -0.004};
constexpr std::array<double, 5> kMA = {0, 4.62, -0.04};
constexpr std::array<double, 5> kMB = {2.51, -0.052, 3.78e-4};
// Below M5 (with the factor 1.08 on C).
constexpr HeinrichSet kBelowM5 = {{4.3156e-3, -1.4653e-4, 1.707073e-6, -6.69827e-9},
                                  {0.3736, 0.02401},
                                  {0, 19.64, -0.61239, 5.39309e-3},
                                  {-113, 4.5}};

// Positions of the edges within a row of MAC_EDGE_TABLE, in the order the header gives.
enum Edge { K, L1, L2, L3, M1, M2, M3, M4, M5, N1 };

}  // namespace

float MassAbsorption(float energyKeV, int z, MacProblems* problems) {
  // Example: 1.5 keV goes to ParametrisedMac with λ = 12.3981 / 1.5 ≈ 8.265 Å, which that function
  // turns back into keV.
  if (energyKeV <= 1.01f) return HenkeEbisuMac(energyKeV, z, problems);
  return ParametrisedMac(12.3981f / energyKeV, z);
}

float HenkeEbisuMac(float energyKeV, int z, MacProblems* problems) {
  // Hydrogen is answered before the files are opened, so it never depends on them and is not held
  // to the Z = 3 … 94 range below.
  if (z == 1) return ZaluzecMac(12.3981f / energyKeV, 1);
  const std::filesystem::path folder = ProgramDirectory() / "INT";
  const std::filesystem::path paths[2] = {folder / "kcoeff.prn", folder / "lcoeff.prn"};
  std::ifstream files[2] = {std::ifstream(paths[0]), std::ifstream(paths[1])};
  // The files are checked before the energy and Z ranges, so a missing file gives 0 and a problem
  // note even for a request that would otherwise give −1.
  if (!files[0] || !files[1]) {
    if (problems) problems->tablesMissing = true;
    QUOREL_LOG_AT("MACS_HENKE_EBISU", __FILE__, __LINE__, error)
        << "Kcoeff.prn or Lcoeff.prn not found!";
    QUOREL_LOG_AT("MACS_HENKE_EBISU", __FILE__, __LINE__, info)
        << "Kcoeff.prn path: " << paths[0].string();
    QUOREL_LOG_AT("MACS_HENKE_EBISU", __FILE__, __LINE__, info)
        << "Lcoeff.prn path: " << paths[1].string();
    return 0.0f;
  }
  if (energyKeV > 1.6f || z < 3 || z > 94) return -1.0f;

  // The reference energies are compared and interpolated in single precision, as the photon
  // energies are given: 0.183 keV then falls exactly on the first column.
  const auto energy = [](std::size_t i) { return static_cast<float>(MAC_REFERENCE_ENERGIES[i]); };
  const std::size_t count = MAC_REFERENCE_ENERGIES.size();
  std::size_t lower = 0;
  bool logLog = false;
  // Choosing the bracket: for 0.5 keV the loop steps past 0.277, 0.392 and 0.452 and stops at
  // lower = 3 since 0.5 ≤ 0.525, interpolating between 0.452 and 0.525 keV; above 1.012 keV lower
  // = 12 uses 0.93 and 1.012 keV.
  if (energyKeV < energy(0)) {
    lower = 1;  // below 0.183 keV: log-log from 0.277 and 0.392 keV
    logLog = true;
  } else if (energyKeV > energy(count - 1)) {
    lower = count - 2;
  } else {
    while (lower + 2 < count && !(energyKeV <= energy(lower + 1))) ++lower;
  }
  const std::size_t upper = lower + 1;

  float values[2] = {0.0f, 0.0f};
  const std::size_t indices[2] = {lower, upper};
  for (int k = 0; k < 2; ++k) {
    const TableColumn where = kReferenceColumns[indices[k]];
    std::ifstream& in = files[where.file];
    // Both values may come from the same file, and the first read can leave it at end of file or
    // failed, so the state is cleared and reading restarts from the top each time.
    in.clear();
    in.seekg(0);
    if (!ReadTableValue(in, z, kRowLength[static_cast<std::size_t>(where.file)], where.column,
                        values[k])) {
      QUOREL_LOG_AT("MACS_HENKE_EBISU", __FILE__, __LINE__, error)
          << "Kcoeff.prn or Lcoeff.prn is damaged: no value for Z = " << z << " in "
          << paths[where.file].string();
      return 0.0f;
    }
  }
  const float eLo = energy(lower), eHi = energy(upper);
  // Log-log extrapolation below 0.183 keV from the 0.277 and 0.392 keV columns; ln of the
  // tabulated values requires them to be positive.
  if (logLog) {
    const float lnLo = std::log(values[0]), lnHi = std::log(values[1]);
    const float lnE = std::log(energyKeV);
    const double lnELo = std::log(static_cast<double>(eLo));
    return static_cast<float>(std::exp(
        lnLo + (lnHi - lnLo) / (std::log(static_cast<double>(eHi)) - lnELo) * (lnE - lnELo)));
  }
  // Linear in E, which also extrapolates past 1.012 keV up to the 1.6 keV limit checked above.
  return values[0] + (values[1] - values[0]) / (eHi - eLo) * (energyKeV - eLo);
}

float ZaluzecMac(float wavelengthAngstrom, int z) {
  const double lambda = wavelengthAngstrom;
  const double eV = 12398.1 / lambda;
  // Hydrogen skips this hand-off and is computed here at any energy; for other elements
  // MassAbsorption sends energies below 185 eV to the tables and those above 1.01 keV to
  // ParametrisedMac.
  if (z != 1 && (eV < 185 || eV > 1487)) return MassAbsorption(static_cast<float>(eV * 0.001), z);
  // Both forms are clamped at 0, so an overshooting fit yields no negative coefficient.
  const auto power = [&](double c, double n) { return std::max(0.0, c * std::pow(lambda, n)); };
  const auto polynomial = [&](std::initializer_list<double> c) {
    double value = 0.0, term = 1.0;
    for (double coefficient : c) {
      value += coefficient * term;
      term *= lambda;
    }
    return std::max(0.0, value);
  };
  // Stays −1 for any element without a case below.
  double mu = -1.0;
  switch (z) {
    case 1:
      if (eV <= 395) {
        mu = power(0.002138, 3.231);
      } else if (eV <= 679) {
        mu = power(0.001816, 3.285);
      } else if (eV <= 1487) {
        mu = power(0.001472, 3.359);
      } else {
        // Above 1487 eV hydrogen's law is chosen by energy in keV, with a coefficient of 0 beyond
        // 40 keV.
        const double x = eV / 1000;
        if (x <= 2) {
          mu = 3.0353 * std::pow(lambda, 0.0146);
        } else if (x <= 3.5) {
          mu = 3.5 * std::pow(lambda, 0.0589);
        } else if (x <= 4) {
          mu = 3.5 * std::pow(lambda, 0.07434);
        } else if (x <= 6) {
          mu = 2.937 * std::pow(lambda, 0.27795);
        } else if (x <= 9.2) {
          mu = 0.627 * std::pow(lambda, 0.4231);
        } else if (x <= 40) {
          mu = 0.089 * std::pow(lambda, 0.44767);
        } else {
          mu = 0.0;
        }
      }
      break;
    case 4:
      mu = eV <= 285 ? power(2.248, 2.419) : eV <= 679 ? power(0.506, 2.831) : power(0.3102, 3.001);
      break;
    case 6:
      mu = eV <= 285 ? power(0.2572, 2.404) : eV <= 705 ? power(4.129, 2.529) : power(1.966, 2.788);
      break;
    case 8:
      mu = eV <= 532 ? power(0.481, 2.479) : power(6.998, 2.573);
      break;
    case 13:
      mu = eV <= 556 ? polynomial({1801, -364.4, 25.79, -0.04815, -0.0007059})
                     : 1.286 * std::pow(lambda, 2.712);
      break;
    case 14:
      mu = eV <= 637 ? polynomial({2278, -527, 39.83, -0.2407}) : 1.759 * std::pow(lambda, 2.706);
      break;
    case 79:
      mu = eV <= 776 ? polynomial({29660, -4466, 302, -8.218, 0.09878, -0.0004411})
                     : 41.17 * std::pow(lambda, 1.906);
      break;
    default:
      break;
  }
  return static_cast<float>(mu);
}

float ParametrisedMac(float wavelengthAngstrom, int z) {
  // Z indexes MAC_EDGE_TABLE directly, so Z must lie in 1 … 100 before the row is taken.
  if (z < 1 || z >= static_cast<int>(MAC_EDGE_TABLE_SIZE)) return -1.0f;
  const double energy = 12.3981 / static_cast<double>(wavelengthAngstrom);  // keV
  const std::array<double, MAC_EDGE_COUNT>& edge = MAC_EDGE_TABLE[static_cast<std::size_t>(z)];
  const double Z = z;
  const double A = ElementPropertyTable()[z].atomicWeight;

  double c = 0.0, n = 0.0, a = 0.0, b = 0.0;
  double shapeEnergy = energy;  // energy in the edge-shape term
  double falloff = 1.0;
  const auto use = [&](const HeinrichSet& set, double factor) {
    c = Polynomial(set.c, Z) * factor;
    n = Polynomial(set.n, Z);
    a = Polynomial(set.a, Z);
    b = Polynomial(set.b, Z);
  };
  // Edges are tried from the highest down and the first one below E chooses the set; an edge
  // stored as 0 is exceeded by any positive energy, so its interval takes every energy that
  // reaches it.
  if (energy > edge[K]) {
    use(z < 6 ? kAboveKLight : kAboveK, 1.0);
  } else if (energy > edge[L3]) {
    double factor = 1.0;
    if (energy < edge[L2]) {
      // Between L3 and L2 the L-shell C is scaled by a quadratic in Z: for Z = 29 it is 0.8933 −
      // 0.2404 + 0.0537 ≈ 0.707; between L2 and L1 by 0.858.
      factor = 0.8933 - 0.00829 * Z + 6.38e-5 * Z * Z;
    } else if (energy < edge[L1]) {
      factor = 0.858;
    }
    use(kLShell, factor);
  } else if (energy > edge[M1]) {
    c = Polynomial(z < 30 ? kBelowL3CLight : kBelowL3CHeavy, Z);
    n = Polynomial(kBelowL3N, Z);
    a = Polynomial(kBelowL3A, Z);
    b = Polynomial(z < 61 ? kBelowL3BLight : kBelowL3BHeavy, Z);
  } else if (energy >= edge[M5]) {
    // Within the M range the four sub-intervals differ only in C; n, a and b are shared.
    const double f01 = Polynomial(kMF0, Z) * Polynomial(kMF1, Z);
    if (energy >= edge[M2]) {
      c = f01 * Polynomial(kMF2, Z);
    } else if (energy >= edge[M3]) {
      c = f01 * Polynomial(kMF3, Z);
    } else if (energy >= edge[M4]) {
      c = 0.95 * f01;
    } else {
      c = f01 * Polynomial(kMF4, Z);
    }
    n = Polynomial(kMN, Z);
    a = Polynomial(kMA, Z);
    // The edge table is in keV and b enters the exponent in eV, hence the factor 1000.
    b = Polynomial(kMB, Z) * edge[M4] * 1000.0;
  } else {
    use(kBelowM5, 1.08);
    if (energy <= edge[N1]) {
      // Below the last tabulated edge the absorption falls off linearly towards a cutoff
      // energy P: the form just above the edge times 1.02 (E − P)/(E_N1 − P), 0 below P.
      const double cutoff = (1042 - 31.1812 * Z + 0.252 * Z * Z) * 1e-3;
      // The edge-shape term is held at its value at the N1 edge, so only the falloff factor varies
      // with E below it.
      shapeEnergy = edge[N1];
      // With the cutoff at or above the N1 edge the falloff stays 1.
      if (edge[N1] > cutoff)
        falloff = energy > cutoff ? 1.02 * (energy - cutoff) / (edge[N1] - cutoff) : 0.0;
    }
  }
  // E is converted to eV inside the exponent to match a and b; falloff is 1 everywhere except
  // below the N1 edge.
  const double mu = c * std::pow(Z, 4) / A * std::pow(12.397 / energy, n) *
                    (1.0 - std::exp((b - 1000.0 * shapeEnergy) / a)) * falloff;
  return static_cast<float>(mu);
}

std::string BuildAbsorptionTable(Simulation& s) {
  MacProblems problems;
  struct Entry {
    int z;
    std::array<float, 3> lines;
    std::array<char, 2> symbol;
  };
  std::vector<Entry> elements;
  // Elements are made distinct by their two symbol characters; the first occurrence across regions
  // supplies Z and the line energies.
  for (const Region& region : s.regions) {
    for (const Element_Info& element : region.elements) {
      const std::array<char, 2> symbol = {element.symbol[0], element.symbol[1]};
      bool seen = false;
      for (const Entry& e : elements) seen = seen || e.symbol == symbol;
      if (!seen) elements.push_back({element.z, element.lineEnergy, symbol});
    }
  }
  for (const Entry& emitter : elements) {
    // Rows and columns are indexed by Z − 1, so elements outside 1 … ABSORPTION_TABLE_SIDE are
    // left out as emitter and as absorber.
    if (emitter.z < 1 || emitter.z > ABSORPTION_TABLE_SIDE) continue;
    for (const Entry& absorber : elements) {
      if (absorber.z < 1 || absorber.z > ABSORPTION_TABLE_SIDE) continue;
      for (std::size_t line = 0; line < 3; ++line) {
        // One coefficient per line energy of the emitter, absorbed by the absorber element; an
        // element is also paired with itself.
        const float mu = MassAbsorption(emitter.lines[line], absorber.z, &problems);
        s.absorptionTable[static_cast<std::size_t>(emitter.z - 1)]
                         [static_cast<std::size_t>(absorber.z - 1)][line] = mu;
      }
    }
  }
  return problems.tablesMissing ? kTablesMissing : std::string();
}
