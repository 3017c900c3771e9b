#pragma once

#include <array>
#include <vector>

class Simulation;

// The statistical error of a point's X-ray totals, from batches of its electrons: the point's
// electrons are split into (up to) ten consecutive batches, each batch's production per electron
// is one sample of the mean, and the spread of the samples gives the standard error of the whole
// point's mean. Nothing of the tracking or of the totals themselves changes.
class XRayBatches {
 public:
  /// A new point: batches of its planned electron count, none simulated yet.
  void Start(const Simulation& point);
  /// A point read back part way: the electrons already simulated count as one batch of their own.
  void Resume(const Simulation& point);
  /// After electrons were added to the point: closes every batch whose last electron is done.
  void Update(const Simulation& point);
  /// At the end of the point, before the totals are normalised: closes the open batch and sets
  /// each element's relative standard errors (0 where fewer than two batches hold electrons).
  void Finish(Simulation& point);

  static constexpr int kBatches = 10;

 private:
  using Totals = std::array<double, 6>;  // generated K, LIII, MV, emitted K, LIII, MV
  static std::vector<Totals> Current(const Simulation& point);
  void CloseBatches(const Simulation& point);
  void Close(const Simulation& point);

  bool active_ = false;
  int planned_ = 0;                           ///< electrons of the point
  int closedElectrons_ = 0;                   ///< electrons in closed batches
  int nextBoundary_ = 0;                      ///< electron count at which the open batch ends
  std::vector<Totals> atOpen_;                ///< each element's totals when the batch opened
  std::vector<std::vector<Totals>> batches_;  ///< each element's production in each batch
  std::vector<int> electrons_;                ///< electrons of each batch
};

/// Relative standard error of a total from its batches' sums and electron counts: the spread of
/// the per-electron means, weighted by the batches' electrons; 0 with fewer than two batches or
/// a total of 0.
double BatchRelativeError(const std::vector<double>& sums, const std::vector<int>& electrons);
