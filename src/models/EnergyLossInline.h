#pragma once
// The Joy–Luo stopping power, inline for the tracking loop; JoyLuoStoppingPower is the same.
#include "models/EnergyLoss.h"
#include "models/FastMath.h"
#include "simulation/Region.h"

namespace joy_luo {

/// dE/ds (keV/nm, negative) of the region at E keV: Bethe's form with the Joy–Luo modified
/// ionisation potential J' = J / (1 + k J / E); above 30 keV the relativistic Bethe form.
QUOREL_ALWAYS_INLINE double StoppingPower(const Simulation& simulation, const Region& region,
                                          double E) {
  if (E > 30) return BetheStoppingPower(simulation, region, E);
  double s = 0.0;
  for (const Element_Info& e : region.elements) {
    const double j = e.ionisationPotential;
    s += e.z * e.weightFraction / e.atomicWeight * FastLog(1.166 * (E + e.joyLuoK * j) / j);
  }
  return -0.00785 * region.density * s / E;
}

}  // namespace joy_luo
