#pragma once

#include <algorithm>
#include <cmath>

#include "models/FastMath.h"
#include "simulation/record/simul.h"

// The path of an X-ray photon from where it is generated to the detector: the detector's
// geometry, the absorption of each region the path crosses, and the emission factor
// e^(−Σ μρt). Inline, as the X-ray collector computes it for every ionisation.

namespace emission_path {

// Angles of the detector geometry are converted with π written to ten digits.
inline constexpr double kDegree = 3.141592654 / 180.0;

// What the absorption path needs of the detector geometry, computed once per trajectory.
struct EmissionGeometry {
  bool layers;
  bool straightSideways;  ///< detector azimuth ±90°: the path runs along the grain boundary
  double lateral;         ///< depth of path per unit of horizontal distance towards the detector
  double h;               ///< direction of the next grain: +1 the next region, −1 the previous
  double pathFactor;      ///< 1e−7 / sin(TOA): nm of depth to cm of path
};

inline EmissionGeometry MakeEmissionGeometry(const Simulation& s) {
  EmissionGeometry g;
  g.layers = s.sampleKind == MultiLayer;
  const double azimuth = static_cast<double>(s.detectorAzimuth) * kDegree;
  const double takeOff = s.takeOffAngle * kDegree;
  g.straightSideways = std::fabs(s.detectorAzimuth) == 90.0f;
  g.lateral = 1.0 / std::cos(azimuth) * std::tan(takeOff);
  g.h = 1.0;
  if (takeOff > 1.570796327) g.h = -g.h;
  if (std::fabs(azimuth) > 1.570796327) g.h = -g.h;
  g.pathFactor = 1e-7 / std::sin(s.takeOffAngle * 0.017453292522222223);
  return g;
}

// μ of a region's absorbers for an emitter's line (cm²/g): the mass absorption coefficients
// weighted by mass fraction.
inline double RegionMu(const Simulation& s, int emitterZ, int shell, const Region& region) {
  double mu = 0.0;
  for (const Element_Info& absorber : region.elements) {
    if (emitterZ < 1 || emitterZ > ABSORPTION_TABLE_SIDE || absorber.z < 1 ||
        absorber.z > ABSORPTION_TABLE_SIDE) {
      continue;
    }
    float entry = s.absorptionTable[static_cast<std::size_t>(
        emitterZ - 1)][static_cast<std::size_t>(absorber.z - 1)][static_cast<std::size_t>(shell)];
    if (entry == 0.0f) entry = 1e10f;  // no coefficient: taken as fully absorbing
    mu += absorber.weightFraction * entry;
  }
  return mu;
}

// μρ of a region for an emitter's line (1/cm).
inline double RegionMuRho(const Simulation& s, int emitterZ, int shell, const Region& region) {
  return RegionMu(s, emitterZ, shell, region) * region.density;
}

// The exponent of the emission factor from depth z in the top layer of a layered sample, whose
// path out is the depth alone: nothing above the surface, −(0 + μρ·z·f) below it (f the path per
// depth, the same sum as the general path below takes there).
QUOREL_ALWAYS_INLINE bool InTopLayer(const EmissionGeometry& geometry, const Region& region) {
  return geometry.layers && region.lowerBound == 0.0;
}
QUOREL_ALWAYS_INLINE double TopLayerExponent(double muRho, double z, double pathFactor) {
  double sum = 0.0;
  if (z > 0) sum += muRho * z * pathFactor;
  return -sum;
}

// −Σ μρt of the path from (x, z) to the detector: the exponent of the emission factor. μρ of the
// emission region is given (the collector keeps it per element and line for a whole trajectory),
// and that of each other region is others(emitter, shell, region).
template <class Others>
QUOREL_ALWAYS_INLINE double EmissionExponent(const EmissionGeometry& geometry,
                                             const Element_Info& emitter, int shell, double x,
                                             double z, const Region& emissionRegion,
                                             double emissionMuRho, Others others) {
  const bool layers = geometry.layers;
  const bool straightSideways = geometry.straightSideways;
  const double lateral = geometry.lateral;
  const double h = geometry.h;
  const double pathFactor = geometry.pathFactor;
  if (InTopLayer(geometry, emissionRegion)) {
    return TopLayerExponent(emissionMuRho, z, pathFactor);
  }

  double remaining = z;
  double sum = 0.0;
  const Region* region = &emissionRegion;
  while (remaining > 0 && region) {
    double depth;
    double muRho;
    if (region == &emissionRegion) {
      muRho = emissionMuRho;
      if (layers) {
        depth = std::fabs(z - region->lowerBound);
      } else if (straightSideways) {
        depth = z;
      } else {
        const double bound = h < 0 ? region->lowerBound : region->upperBound;
        depth = std::fabs((x - bound) * lateral);
      }
    } else {
      muRho = others(emitter, shell, *region);
      depth = layers ? std::fabs(region->upperBound - region->lowerBound)
                     : std::fabs((region->upperBound - region->lowerBound) * lateral);
    }
    const double t = std::min(remaining, depth);
    remaining -= t;
    sum += muRho * t * pathFactor;
    if (layers) {
      if (region->lowerBound == 0.0) break;  // the top layer
      region = region->previous;
    } else if (!straightSideways) {
      region = h >= 0 ? region->next : region->previous;
    }
  }
  return -sum;
}

}  // namespace emission_path

/// Fraction of the photons of the emitter's shell `shell` produced at (x, z) in `region` that
/// leave the sample towards the detector (take-off angle and azimuth of the Simulation).
double EmissionFactor(const Simulation& simulation, const Element_Info& emitter, int shell,
                      double x, double z, const Region& region);
