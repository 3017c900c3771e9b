// Mott cross sections interpolated in the element's tables: the total cross section log-log in
// energy, the scattering angle log-log in cumulative probability and then in energy.
#include <algorithm>
#include <cmath>

#include "models/Element.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "simulation/simul.h"

double MottInterpolationTotal(const Simulation&, const Region&, const Element_Info& element,
                              double E) {
  if (E > MOTT_LIMIT_KEV)
    return element.z == 0 ? VACUUM_CROSS_SECTION : RutherfordTotalCrossSection(element.z, E);
  if (element.z == 0) return VACUUM_CROSS_SECTION;
  const auto& table = element.totalCrossSectionTable;  // units of 0.01 nm²
  const EnergyBracket b = BracketEnergy(E);
  if (b.lo == b.hi) return 0.01 * table[b.lo];
  return 0.01 * LogLogInterpolate(CROSS_SECTION_ENERGIES[b.lo], CROSS_SECTION_ENERGIES[b.hi],
                                  table[b.lo], table[b.hi], E);
}

double MottInterpolationAngle(Simulation& simulation, const Region&, const Element_Info& element,
                              double E) {
  if (element.z == 0) return 0.0;
  if (E > MOTT_LIMIT_KEV) return RutherfordScatteringAngle(simulation, element.z, E);
  const double r = simulation.randomFn(simulation);
  if (r >= 0.99999999) return 3.141592654;
  if (r <= 1e-6) return 0.0;

  // Probability interval [P, P + ΔP] of the node grid: steps of 0.009 up to 0.9, 0.0016 up to
  // 0.98, 0.0004 up to 1.
  int d;
  double p, dp;
  if (r <= 0.9) {
    d = static_cast<int>(r / 0.009);
    p = 0.009 * d;
    dp = 0.009;
  } else if (r <= 0.98) {
    d = static_cast<int>((r - 0.9) / 0.0016 + 100);
    p = 0.9 + 0.0016 * (d - 100);
    dp = 0.0016;
  } else {
    d = static_cast<int>((r - 0.98) / 0.0004 + 150);
    p = 0.98 + 0.0004 * (d - 150);
    dp = 0.0004;
  }
  d = std::min(d, static_cast<int>(ANGLE_NODE_COUNT) - 1);

  const EnergyBracket b = BracketEnergy(E);
  // Row entry j holds the angle at node P(j + 1); the angle at node 0 is 0 and not stored.
  auto rowAngle = [&](int row) {
    const auto& angles = element.angleTable[static_cast<std::size_t>(row)];
    const double below = d == 0 ? 0.0 : angles[static_cast<std::size_t>(d - 1)];
    const double above = angles[static_cast<std::size_t>(d)];
    return LogLogInterpolate(p, p + dp, below, above, r);
  };
  const double thetaLo = rowAngle(b.lo);
  const double thetaHi = rowAngle(b.hi);
  // No logarithmic interpolation from a zero angle: the first interval gives no deflection.
  if (!(thetaLo > 0) || !(thetaHi > 0)) return 0.0;
  const double degrees = b.lo == b.hi
                             ? thetaLo
                             : LogLogInterpolate(CROSS_SECTION_ENERGIES[b.lo],
                                                 CROSS_SECTION_ENERGIES[b.hi], thetaLo, thetaHi, E);
  return std::clamp(degrees * 3.141592654 / 180, 0.0, 3.141592654);
}
