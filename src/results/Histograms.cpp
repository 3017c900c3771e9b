/*
 * Builds and fills a Simulation's per-point histograms and collision counts from finished
 * trajectories, then normalises them. Each collector creates its histogram on its first call
 * through MakeHistogram. That takes the bin count and spacing from the kind's distributionSettings
 * and the range from MakeCollectionRange, which may rewrite the user limits there. Later calls
 * only add values, and Distribution::Add drops values outside the range. The normalisers divide by
 * hits, by electrons times ring area, or by the bin sum, and skip histograms that were never
 * created.
 */
#include "results/Histograms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "boost_logging/Logging.h"
#include "results/Detector.h"
#include "results/Distribution.h"
#include "simulation/record/simul.h"

namespace {

// This is the maxRangeModel value under which the user's limits replace the default range.
constexpr int kFixedRange = 3;
const char* const kHits = "Hits (Normalized)";
// "²" as the single Windows-1252 byte 0xB2, as the labels are stored in simulation files.
const char* const kHitsPerArea = "Hits (Normalized) / nm\xB2";
const char* const kEnergyPerArea = "KeV / nm\xB2";

std::unique_ptr<Distribution> MakeHistogram(Simulation& s, int kind, double defaultUpper,
                                            const char* title, const char* xLabel,
                                            const char* yLabel) {
  // Taken by reference because MakeCollectionRange may write the final limits back into these
  // settings.
  DistributionSettings& settings = s.distributionSettings[static_cast<std::size_t>(kind)];
  const CollectionRange range = MakeCollectionRange(settings, s.maxRangeModel, defaultUpper);
  return std::make_unique<Distribution>(settings.numberOfPoints, range.lower, range.upper,
                                        settings.logarithmic != 0, title, xLabel, yLabel);
}

// hitCount counts only the Adds that found a bin, so 200 binned electrons turn a bin holding 50
// into 0.25. A missing or empty histogram is left alone.
void DivideByHits(Distribution* histogram) {
  if (!histogram || histogram->hitCount <= 0) return;
  for (double& value : histogram->values) value /= histogram->hitCount;
}

}  // namespace

CollectionRange MakeCollectionRange(DistributionSettings& settings, int maxRangeModel,
                                    double defaultUpper) {
  const bool logarithmic = settings.logarithmic != 0;
  const bool fixed = maxRangeModel == kFixedRange;
  // A log histogram starts at 1, since 0 has no logarithm.
  double lower = logarithmic ? 1.0 : 0.0;
  double upper = defaultUpper;
  if (fixed) {
    if (settings.userMinimum != UNSET_LIMIT) lower = settings.userMinimum;
    if (settings.userMaximum != UNSET_LIMIT) upper = settings.userMaximum;
  }
  // This also catches a default upper at or below the start, such as a log histogram with
  // defaultUpper 0.5; either way the range falls back to 0 … 89.
  if (lower >= upper) {
    lower = 0.0;
    upper = 89.0;
  }
  // After the fallback, a log histogram's zero limits become 1, so 0 … 89 turns into 1 … 89.
  if (logarithmic) {
    if (lower == 0.0) lower = 1.0;
    if (upper == 0.0) upper = 1.0;
  }
  // Only limits the user set are written back; unset ones stay UNSET_LIMIT. Example: user limits
  // 30 and 20 fall back, so userMinimum becomes 0 (1 on a log scale) and userMaximum becomes 89.
  if (fixed) {
    if (settings.userMaximum != UNSET_LIMIT && settings.userMaximum != upper) {
      settings.userMaximum = upper;
    }
    if (settings.userMinimum != UNSET_LIMIT && settings.userMinimum != lower) {
      settings.userMinimum = lower;
    }
  }
  return {lower, upper};
}

void CollectMaxDepth(Simulation& s, const Trajectory& t) {
  // Both depth histograms are created together from the same settings, so checking one suffices
  // and they share a range.
  if (!s.maxDepthHistogram) {
    s.maxDepthHistogram =
        MakeHistogram(s, MaxDepthKind, s.maximumRange, "Z Max", "Depth (nm)", kHits);
    s.maxDepthBackscatteredHistogram =
        MakeHistogram(s, MaxDepthKind, s.maximumRange, "Z Max Backscattered", "Depth (nm)", kHits);
  }
  (t.backscattered ? s.maxDepthBackscatteredHistogram : s.maxDepthHistogram)->Add(t.maxDepth);
}

void CollectBackscatteredEnergy(Simulation& s, const Trajectory& t) {
  if (!s.backscatteredEnergyHistogram) {
    s.backscatteredEnergyHistogram = MakeHistogram(s, BackscatteredEnergyKind, s.beamEnergy,
                                                   "Backscattered Energy", "Energy (KeV)", kHits);
  }
  // The histogram is created for every trajectory, but only backscattered ones add a value.
  if (t.backscattered) s.backscatteredEnergyHistogram->Add(t.lastPoint().energy);
}

void CollectTransmittedEnergy(Simulation& s, const Trajectory& t) {
  if (!s.transmittedEnergyHistogram) {
    s.transmittedEnergyHistogram = MakeHistogram(s, TransmittedEnergyKind, s.beamEnergy,
                                                 "Transmitted Energy", "Energy (KeV)", kHits);
  }
  if (!t.backscattered) s.transmittedEnergyHistogram->Add(t.lastPoint().energy);
}

void CollectSurfaceRadius(Simulation& s, const Trajectory& t) {
  if (!s.surfaceRadiusHistogram) {
    // The count and energy histograms are made together with one range, so their bins line up for
    // NormaliseSurfaceRadius.
    s.surfaceRadiusHistogram = MakeHistogram(s, SurfaceRadiusKind, s.lateralRange,
                                             "Surface Radius of BE", "Radius (nm)", kHitsPerArea);
    s.surfaceRadiusEnergyHistogram =
        MakeHistogram(s, SurfaceRadiusKind, s.lateralRange, "Energy of Surface Radius of BE",
                      "Radius (nm)", kEnergyPerArea);
  }
  if (!t.backscattered) return;
  // Walks back from the end to the latest point inside a region with elements; a trajectory with
  // no such point adds nothing.
  for (auto point = t.points.rbegin(); point != t.points.rend(); ++point) {
    if (point->region && !point->region->elements.empty()) {
      // Distance from the beam's axis, which a line scan moves away from the origin.
      const double x = point->x - s.beamX, y = point->y - s.beamY;
      const double r = std::sqrt(x * x + y * y);
      s.surfaceRadiusHistogram->Add(r, 1.0);
      s.surfaceRadiusEnergyHistogram->Add(r, point->energy);
      return;
    }
  }
}

bool CollectCollisionCounts(Simulation& s, const Trajectory& t) {
  // Allocated once, lazily. A failed allocation returns false and is tried again on the next call.
  if (s.collisionCounts.empty() && s.collisionPointCount > 0) {
    try {
      s.collisionCounts.assign(static_cast<std::size_t>(s.collisionPointCount), 0.0);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (!t.backscattered || s.collisionCounts.empty()) return true;
  // Example: collisionScale 100 and 101 points put 37 collisions in bin 37. A zero scale gives a
  // non-finite bin, and counts past the last bin are dropped.
  const double bin = t.collisionCount / s.collisionScale * (s.collisionPointCount - 1);
  if (std::isfinite(bin) && bin >= 0 && bin < static_cast<double>(s.collisionCounts.size())) {
    s.collisionCounts[static_cast<std::size_t>(bin)] += 1.0;
  }
  return true;
}

void NormaliseMaxDepth(Simulation& s) {
  DivideByHits(s.maxDepthHistogram.get());
  DivideByHits(s.maxDepthBackscatteredHistogram.get());
}

void NormaliseBackscatteredEnergy(Simulation& s) {
  DivideByHits(s.backscatteredEnergyHistogram.get());
}

void NormaliseTransmittedEnergy(Simulation& s) {
  DivideByHits(s.transmittedEnergyHistogram.get());
}

void NormaliseSurfaceRadius(Simulation& s) {
  Distribution* counts = s.surfaceRadiusHistogram.get();
  Distribution* energies = s.surfaceRadiusEnergyHistogram.get();
  const double electrons = s.electronsSimulated;
  if (!counts || !energies || electrons <= 0) return;
  // Only bins present in both histograms and within the configured count are divided.
  const int bins = std::min({counts->BinCount(), energies->BinCount(),
                             s.distributionSettings[SurfaceRadiusKind].numberOfPoints});
  // Bin i holds the radii from its position r(i) up to r(i + 1) (the last bin as far past its
  // position as the others reach; a single bin the whole range), so it is divided by the area
  // of that ring: the bins become backscattered electrons (and keV) per incident electron and
  // per nm², and their sum over the rings' areas is the backscattering coefficient.
  auto outerRadius = [&](int i) {
    return counts->BinCount() > 1 ? counts->ValueOfBin(i + 1) : counts->maximum;
  };
  for (int i = 0; i < bins; ++i) {
    const double inner = counts->ValueOfBin(i), outer = outerRadius(i);
    // Example: range 0 … 100 with 101 bins gives a step of 1, so bin 2 spans radii 2 to 3 and is
    // divided by π·5·electrons.
    const double ring = 3.141592654 * (outer * outer - inner * inner) * electrons;
    // A zero-area ring leaves its bin as counted instead of dividing by zero.
    if (ring > 0.0) {
      counts->values[static_cast<std::size_t>(i)] /= ring;
      energies->values[static_cast<std::size_t>(i)] /= ring;
    }
  }
}

namespace {

// Default upper limit of both angle histograms, in degrees.
constexpr double kAngleUpper = 90.0;

std::unique_ptr<Distribution> AngleHistogram(Simulation& s, int kind, const char* title,
                                             const char* yLabel) {
  return MakeHistogram(s, kind, kAngleUpper, title, "Angle (degree)", yLabel);
}

void CreateAngle(Simulation& s, bool fromCollector) {
  if (s.backscatteredAngleHistogram) return;
  // fromCollector only selects which of two log sites reports the creation.
  if (fromCollector) {
    QUOREL_LOG_AT("TDBangInter", "Distribution", 976, debug) << "Create Dbang " << s.beamEnergy;
  } else {
    QUOREL_LOG_AT("TDBangInit", "Distribution", 949, debug) << "Create Dbang " << s.beamEnergy;
  }
  s.backscatteredAngleHistogram =
      AngleHistogram(s, BackscatteredAngleKind, "Backscattered Angle", kHits);
}

void CreateAngleEnergy(Simulation& s) {
  if (!s.angleEnergyHistogram) {
    s.angleEnergyHistogram =
        AngleHistogram(s, AngleEnergyKind, "Backscattered Angle Vs Energy", "Energy (Normalized)");
  }
}

// The sensor weight of an electron, through the energy filter when it is on; false when the
// filtered energy lies outside the filter's range (nothing is added then).
bool Detected(const Simulation& s, const Trajectory& t, double weight, double energyFactor,
              double& result) {
  if (!s.filterByEnergy) {
    result = weight * energyFactor;
    return true;
  }
  // The filter judges weight times last energy, while energyFactor scales only the result: 1 for
  // the angle histogram, the last energy for angle versus energy.
  const double filtered = weight * t.lastPoint().energy;
  if (!InsideFilterRange(s, filtered)) return false;
  result = FilterTransmission(s, filtered) * weight * energyFactor;
  return true;
}

void DivideBySum(Distribution* h, int bins) {
  if (!h) return;
  double sum = 0.0;
  // Only the first bins (at most all of them) make the sum, but every bin is divided: bins 1, 2, 1
  // become 0.25, 0.5, 0.25.
  for (int i = 0; i < bins && i < h->BinCount(); ++i) sum += h->values[static_cast<std::size_t>(i)];
  if (sum == 0.0) return;  // an empty histogram stays all zero
  for (double& value : h->values) value /= sum;
}

}  // namespace

void PrepareAngleHistograms(Simulation& s) {
  CreateAngle(s, false);
  CreateAngleEnergy(s);
}

void AddBackscatteredAngle(Simulation& s, const Trajectory& t, double elevation, double weight) {
  CreateAngle(s, true);
  // The detected histogram exists only with the sensor on; later calls find it and skip creation.
  if (s.useSensor && !s.sensorBackscatteredAngleHistogram) {
    s.sensorBackscatteredAngleHistogram =
        AngleHistogram(s, BackscatteredAngleKind, "Detected Backscattered Angle", kHits);
  }
  if (!t.backscattered) return;
  // Elevation 90 gives angle 0, and elevations 30 and 150 both give 60.
  const double a = std::fabs(90 - elevation);
  s.backscatteredAngleHistogram->Add(a, 1.0);
  double detected = 0.0;
  if (s.sensorBackscatteredAngleHistogram && Detected(s, t, weight, 1.0, detected)) {
    s.sensorBackscatteredAngleHistogram->Add(a, detected);
  }
}

void AddAngleEnergy(Simulation& s, const Trajectory& t, double elevation, double weight) {
  CreateAngleEnergy(s);
  if (s.useSensor && !s.sensorAngleEnergyHistogram) {
    s.sensorAngleEnergyHistogram = AngleHistogram(
        s, AngleEnergyKind, "Backscattered Angle Vs Energy Detected", "Energy (Normalized)");
  }
  // There is no backscattered test here, unlike AddBackscatteredAngle: each call adds, and the
  // caller decides which electrons reach it.
  const double a = std::fabs(90 - elevation);
  const double energy = t.lastPoint().energy;
  s.angleEnergyHistogram->Add(a, energy);
  double detected = 0.0;
  if (s.sensorAngleEnergyHistogram && Detected(s, t, weight, energy, detected)) {
    s.sensorAngleEnergyHistogram->Add(a, detected);
  }
}

void NormalizeBackscatteredAngle(Simulation& s) {
  DivideByHits(s.backscatteredAngleHistogram.get());
  DivideByHits(s.sensorBackscatteredAngleHistogram.get());
}

void NormalizeAngleEnergy(Simulation& s) {
  // Skipped for a point without simulated electrons, although the division itself uses the bin
  // sum.
  if (s.electronsSimulated <= 0) return;
  const int bins = s.distributionSettings[AngleEnergyKind].numberOfPoints;
  DivideBySum(s.angleEnergyHistogram.get(), bins);
  DivideBySum(s.sensorAngleEnergyHistogram.get(), bins);
}
