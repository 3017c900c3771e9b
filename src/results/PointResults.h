#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "results/Distribution.h"

class Simulation;

/// Adds `from` into `into` cell by cell (as far as both reach); an empty `into` takes `from`
/// (which is then left empty).
void AddCells(std::vector<double>& into, std::vector<double>& from);

/// The histograms of a point, in the order the results file stores them.
enum HistogramSlot : int {
  MaxDepthSlot = 0,
  MaxDepthBackscatteredSlot,
  BackscatteredEnergySlot,
  TransmittedEnergySlot,
  SurfaceRadiusSlot,
  SurfaceRadiusEnergySlot,
  BackscatteredAngleSlot,
  SensorBackscatteredAngleSlot,
  AngleEnergySlot,
  SensorAngleEnergySlot,
  HistogramSlotCount
};

// What a point collects, in one owner: the histograms (each created by its first collector call
// of a run), the collision counts, the energy deposition grid and, on the first point of a line
// scan, the values by beam position. The X-ray results belong to the sample's elements. A
// Simulation is a PointResults (it derives from it), so each result keeps its own name.
struct PointResults {
  std::unique_ptr<Distribution> maxDepthHistogram;               ///< "Z Max"
  std::unique_ptr<Distribution> maxDepthBackscatteredHistogram;  ///< "Z Max Backscattered"
  std::unique_ptr<Distribution> backscatteredEnergyHistogram;
  std::unique_ptr<Distribution> transmittedEnergyHistogram;
  std::unique_ptr<Distribution> surfaceRadiusHistogram;
  std::unique_ptr<Distribution> surfaceRadiusEnergyHistogram;
  std::unique_ptr<Distribution> backscatteredAngleHistogram;
  std::unique_ptr<Distribution> sensorBackscatteredAngleHistogram;
  std::unique_ptr<Distribution> angleEnergyHistogram;
  std::unique_ptr<Distribution> sensorAngleEnergyHistogram;
  /// Backscattered electrons by collision count (collisionPointCount bins over collisionScale).
  std::vector<double> collisionCounts;

  /// Energy deposition grid (deposDivisions cells) and its largest cell value; empty until
  /// collected.
  std::vector<double> EnergyGrid;
  double MaxEnergyDensity = 0.0;
  /// The deposition grid spread by carrier diffusion (same cells), valid once computed for
  /// the diffusion length and surface factor last used (both 0 until then).
  std::vector<double> DiffusedGrid;
  double lastDiffusionLength = 0.0;
  double lastSurfaceFactor = 0.0;
  /// The electrons the deposition grid held when it was last spread; −1 once the grid has
  /// changed otherwise (normalised) since.
  int diffusedElectrons = -1;

  /// Line-scan results, held by the first point of a scan: one value per beam position.
  int lineScanCount = 0;
  std::vector<double> beByPosition;
  std::vector<double> sensorBeByPosition;
  /// Per element symbol (in the order first met), K, L and M intensities by beam position.
  struct LineScanXRay {
    std::string symbol;
    std::array<std::vector<double>, 3> intensities;
  };
  std::vector<LineScanXRay> xrayByPosition;

  /// The histogram in `slot` (null when it was not collected).
  std::unique_ptr<Distribution>& Histogram(HistogramSlot slot);
  const std::unique_ptr<Distribution>& Histogram(HistogramSlot slot) const;
  /// The slot's name as the code names its histogram ("maxDepth", "sensorAngleEnergy" …).
  static const char* SlotName(HistogramSlot slot);
  /// Calls f(slot, histogram) for every slot in order, collected or not.
  template <class F>
  void ForEachHistogram(F&& f) const {
    for (int slot = 0; slot < HistogramSlotCount; ++slot) {
      f(static_cast<HistogramSlot>(slot), Histogram(static_cast<HistogramSlot>(slot)));
    }
  }

  /// Adds the results that `from` (collected over other electrons of the same point, with the
  /// same grids) holds into these: each histogram bin by bin (taken over where these have
  /// none), the collision counts and the deposition grid cell by cell. The line-scan values
  /// stay as they are. `from` may be left empty.
  void Merge(PointResults& from);
};

/// Normalises what `point` collected, each result that `settings` (the document's first
/// Simulation) enables: the histograms per electron (and per area or angle where they are
/// densities) and the deposition grid. The X-ray results are the elements' (NormaliseXRays).
void NormaliseResults(Simulation& point, const Simulation& settings);
