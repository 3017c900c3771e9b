#include "models/EnergyLoss.h"

#include <cmath>

#include "models/EnergyLossInline.h"
#include "models/FastMath.h"
#include "simulation/record/simul.h"

double BergerSeltzerIonisationPotential(int z) {
  return 0.0588 / std::pow(z, 0.19) + 0.00976 * z;
}

double JoyLuoIonisationPotential(int z) {
  if (z < 13) return 11.5 * z * 0.001;
  return BergerSeltzerIonisationPotential(z);
}

double PHIonisationPotential(int z) {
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

namespace {

/// β² of an electron of E keV.
double BetaSquared(double E) {
  const double g = 1 / (E / 511 + 1);
  return 1 - g * g;
}

/// An element's term of the relativistic Bethe bracket at β².
double BetheLogarithm(double beta2, double j) {
  return FastLog(297.91 * beta2 / j) - FastLog(1 - beta2) - beta2;
}

}  // namespace

double BetheStoppingPower(const Region& region, double E) {
  const double beta2 = BetaSquared(E);
  double s = 0.0;
  for (const Element_Info& e : region.elements) {
    const double j = e.ionisationPotential;
    double term;
    if (E >= kBetheLowestValidRatio * j) {
      term = BetheLogarithm(beta2, j);
    } else {
      // Below a few J the logarithm falls, reaches zero near E = J / 1.166 and then turns the
      // loss into a gain. Rao-Sahib and Wittry (1974) continue the stopping power below
      // E₁ = 6.338 J (where the logarithm is 2 and the two forms meet) as 1/√E: this element's
      // share of dE/dS is its Bethe value at E₁ times √(E₁ / E), which keeps growing as the
      // electron slows down and never changes sign.
      const double e1 = kBetheLowestValidRatio * j;
      const double beta21 = BetaSquared(e1);
      term = BetheLogarithm(beta21, j) * beta2 / beta21 * std::sqrt(e1 / E);
    }
    s += e.z * e.weightFraction / e.atomicWeight * term;
  }
  return -0.0157 * region.density * s / (511 * beta2);
}

double JoyLuoStoppingPower(const Region& region, double E) {
  return joy_luo::StoppingPower(region, E);
}
