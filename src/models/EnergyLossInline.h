#pragma once
// The Joy–Luo stopping power, inline for the tracking loop; JoyLuoStoppingPower is the same.
#include "models/EnergyLoss.h"
#include "models/FastMath.h"
#include "simulation/record/Region.h"

namespace joy_luo {

/// The argument of an element's logarithm in the stopping power at E keV, 1.166 (E + k J) / J.
QUOREL_ALWAYS_INLINE double LogArgument(const Element_Info& e, double E) {
  const double j = e.ionisationPotential;
  return 1.166 * (E + e.joyLuoK * j) / j;
}

/// dE/ds (keV/nm, negative) of the region at E keV: Bethe's form with the Joy–Luo modified
/// ionisation potential J' = J / (1 + k J / E); above 30 keV the relativistic Bethe form. The
/// logarithm of the first element's term may be given, taken beforehand from LogArgument.
QUOREL_ALWAYS_INLINE double StoppingPower(const Region& region, double E,
                                          const double* firstLog = nullptr) {
  if (E > 30) return BetheStoppingPower(region, E);
  double s = 0.0;
  for (const Element_Info& e : region.elements) {
    const double logarithm = firstLog ? *firstLog : FastLog(LogArgument(e, E));
    firstLog = nullptr;
    s += e.z * e.weightFraction / e.atomicWeight * logarithm;
  }
  return -0.00785 * region.density * s / E;
}

}  // namespace joy_luo
