/*
 * Estimates the statistical error of each element's X-ray totals by splitting a point's electrons
 * into consecutive batches and comparing their per-electron production. Start or Resume takes a
 * snapshot of every element's six totals; Update closes a batch once the simulated count reaches
 * nextBoundary_, storing how much the totals grew since the snapshot; Finish closes the last batch
 * and writes the relative errors into the elements. Elements are matched by their position in the
 * regions' order, and Close records nothing when the number of elements has changed.
 */
#include "results/XRayBatches.h"

#include <algorithm>
#include <cmath>

#include "simulation/record/simul.h"

double BatchRelativeError(const std::vector<double>& sums, const std::vector<int>& electrons) {
  double total = 0.0, n = 0.0;
  int batches = 0;
  for (std::size_t b = 0; b < sums.size() && b < electrons.size(); ++b) {
    // Batches without electrons are skipped in both passes.
    if (electrons[b] <= 0) continue;
    total += sums[b];
    n += electrons[b];
    ++batches;
  }
  if (batches < 2 || total == 0.0) return 0.0;
  const double mean = total / n;
  double spread = 0.0;
  for (std::size_t b = 0; b < sums.size() && b < electrons.size(); ++b) {
    if (electrons[b] <= 0) continue;
    // Worked case: two batches of 100 electrons with sums 50 and 70 give mean 0.6, spread 100 ×
    // 0.01 × 2 = 2, variance 2 / 1 / 200 = 0.01 and a relative error of 0.1 / 0.6 ≈ 0.17.
    const double deviation = sums[b] / electrons[b] - mean;
    spread += electrons[b] * deviation * deviation;
  }
  // Variance of the per-electron production from the batch means, then of the mean of n.
  const double variance = spread / (batches - 1) / n;
  return std::sqrt(variance) / std::fabs(mean);
}

std::vector<XRayBatches::Totals> XRayBatches::Current(const Simulation& point) {
  std::vector<Totals> totals;
  for (const Region& region : point.regions) {
    for (const Element_Info& e : region.elements) {
      totals.push_back({e.generatedIntensity[0], e.generatedIntensity[1], e.generatedIntensity[2],
                        e.emittedIntensity[0], e.emittedIntensity[1], e.emittedIntensity[2]});
    }
  }
  return totals;
}

void XRayBatches::Start(const Simulation& point) {
  active_ = true;
  // planned_ is at least 1 and a batch at least one electron, e.g. 2000 electrons put the first
  // boundary 200 past the current count.
  planned_ = std::max(1, point.electronCount);
  closedElectrons_ = point.electronsSimulated;
  atOpen_ = Current(point);
  batches_.assign(atOpen_.size(), {});
  electrons_.clear();
  nextBoundary_ = closedElectrons_ + std::max(1, planned_ / kBatches);
}

void XRayBatches::Resume(const Simulation& point) {
  Start(point);
  if (point.electronsSimulated <= 0) return;
  // Everything so far as one batch: its production is the totals themselves.
  for (std::size_t e = 0; e < atOpen_.size(); ++e) batches_[e].push_back(atOpen_[e]);
  electrons_.push_back(point.electronsSimulated);
  // The remaining electrons are split over the other nine batches: 2000 planned with 500 done puts
  // the next boundary at 500 + 166 = 666, while later boundaries step by planned_ / kBatches.
  const int remaining = std::max(1, planned_ - point.electronsSimulated);
  nextBoundary_ = point.electronsSimulated + std::max(1, remaining / (kBatches - 1));
}

void XRayBatches::Update(const Simulation& point) {
  if (active_ && point.electronsSimulated >= nextBoundary_) CloseBatches(point);
}

void XRayBatches::Close(const Simulation& point) {
  const std::vector<Totals> now = Current(point);
  if (now.size() != atOpen_.size()) return;  // the sample changed: no batches to compare
  for (std::size_t e = 0; e < now.size(); ++e) {
    Totals produced{};
    for (std::size_t k = 0; k < produced.size(); ++k) produced[k] = now[e][k] - atOpen_[e][k];
    batches_[e].push_back(produced);
  }
  electrons_.push_back(point.electronsSimulated - closedElectrons_);
  closedElectrons_ = point.electronsSimulated;
  // The current totals become the starting point of the next batch.
  atOpen_ = now;
}

void XRayBatches::CloseBatches(const Simulation& point) {
  Close(point);
  // The next batch ends a tenth of the point later (a threaded tick may pass several at once).
  const int size = std::max(1, planned_ / kBatches);
  while (nextBoundary_ <= point.electronsSimulated) nextBoundary_ += size;
}

void XRayBatches::Finish(Simulation& point) {
  if (!active_) return;
  // The open batch is closed only if it holds electrons, so an empty tail adds no zero batch.
  if (point.electronsSimulated > closedElectrons_) Close(point);
  active_ = false;
  std::size_t index = 0;
  for (Region& region : point.regions) {
    for (Element_Info& element : region.elements) {
      // Elements beyond those counted at Start keep the errors they had.
      if (index >= batches_.size()) return;
      for (std::size_t k = 0; k < 6; ++k) {
        std::vector<double> sums;
        for (const Totals& batch : batches_[index]) sums.push_back(batch[k]);
        const double error = BatchRelativeError(sums, electrons_);
        (k < 3 ? element.generatedRelativeError[k] : element.emittedRelativeError[k - 3]) = error;
      }
      ++index;
    }
  }
}
