/*
 * Gives e raised to the path's absorption exponent: the emission region's μρ is passed directly,
 * and RegionMuRho gives each other region's μρ as the path crosses it.
 */
#include "models/xray/EmissionPath.h"

using namespace emission_path;

double EmissionFactor(const Simulation& s, const Element_Info& emitter, int shell, double x,
                      double z, const Region& emissionRegion) {
  return FastExp(EmissionExponent(
      MakeEmissionGeometry(s), emitter, shell, x, z, emissionRegion,
      RegionMuRho(s, emitter.z, shell, emissionRegion),
      [&s](const Element_Info& e, int sh, const Region& r) { return RegionMuRho(s, e.z, sh, r); }));
}
