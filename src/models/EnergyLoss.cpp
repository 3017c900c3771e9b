#include "models/EnergyLoss.h"

#include <cmath>

#include "models/EnergyLossInline.h"
#include "models/FastMath.h"
#include "simulation/simul.h"

double BergerSeltzerIonisationPotential(const Simulation&, int z) {
  return 0.0588 / std::pow(z, 0.19) + 0.00976 * z;
}

double JoyLuoIonisationPotential(const Simulation& simulation, int z) {
  if (z < 13) return 11.5 * z * 0.001;
  return BergerSeltzerIonisationPotential(simulation, z);
}

double PHIonisationPotential(const Simulation&, int z) {
  const double x = z;
  if (z <= 20) {
    return (14.858 + 15.4 * x - 2.9276 * x * x + 0.5348 * std::pow(x, 3) -
            0.03563 * std::pow(x, 4) + 7.7733e-4 * std::pow(x, 5)) *
           0.001;
  }
  return (35.576 * x - 2034.18 - 0.1142 * x * x + 63824.348 / x - 658308.68 / (x * x)) * 0.001;
}

double JoyLuoK(int z) {
  return 0.734 * std::pow(z, 0.037);
}

double BetheStoppingPower(const Simulation&, const Region& region, double E) {
  const double g = 1 / (E / 511 + 1);
  const double beta2 = 1 - g * g;
  double s = 0.0;
  for (const Element_Info& e : region.elements) {
    const double j = e.ionisationPotential;
    s += e.z * e.weightFraction / e.atomicWeight *
         (FastLog(297.91 * beta2 / j) - FastLog(1 - beta2) - beta2);
  }
  return -0.0157 * region.density * s / (511 * beta2);
}

double JoyLuoStoppingPower(const Simulation& simulation, const Region& region, double E) {
  return joy_luo::StoppingPower(simulation, region, E);
}
