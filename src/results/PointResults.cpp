/*
 * Maps each HistogramSlot to its PointResults member and its name through two tables. These are
 * used to merge one point's results into another and to normalise a point's results. Merge walks
 * the slots, moving a histogram over where this side has none and adding bin by bin otherwise,
 * then adds the collision counts and the deposition grid. NormaliseResults reads which kinds are
 * enabled from one Simulation and normalises the results held by another.
 */
#include "results/PointResults.h"

#include <algorithm>
#include <utility>

#include "results/Deposition.h"
#include "results/Histograms.h"
#include "simulation/record/simul.h"

namespace {

using Member = std::unique_ptr<Distribution> PointResults::*;

// Both tables follow the HistogramSlot order, since Histogram and SlotName index them by slot.
constexpr std::array<Member, HistogramSlotCount> kSlots = {
    &PointResults::maxDepthHistogram,
    &PointResults::maxDepthBackscatteredHistogram,
    &PointResults::backscatteredEnergyHistogram,
    &PointResults::transmittedEnergyHistogram,
    &PointResults::surfaceRadiusHistogram,
    &PointResults::surfaceRadiusEnergyHistogram,
    &PointResults::backscatteredAngleHistogram,
    &PointResults::sensorBackscatteredAngleHistogram,
    &PointResults::angleEnergyHistogram,
    &PointResults::sensorAngleEnergyHistogram,
};

constexpr std::array<const char*, HistogramSlotCount> kNames = {
    "maxDepth",      "maxDepthBackscattered", "backscatteredEnergy", "transmittedEnergy",
    "surfaceRadius", "surfaceRadiusEnergy",   "backscatteredAngle",  "sensorBackscatteredAngle",
    "angleEnergy",   "sensorAngleEnergy"};

}  // namespace

void AddCells(std::vector<double>& into, std::vector<double>& from) {
  if (from.empty()) return;
  if (into.empty()) {
    into = std::move(from);
    return;
  }
  // Cells past the end of the shorter vector are ignored.
  const std::size_t n = std::min(into.size(), from.size());
  for (std::size_t i = 0; i < n; ++i) into[i] += from[i];
}

std::unique_ptr<Distribution>& PointResults::Histogram(HistogramSlot slot) {
  return this->*kSlots[static_cast<std::size_t>(slot)];
}

const std::unique_ptr<Distribution>& PointResults::Histogram(HistogramSlot slot) const {
  return this->*kSlots[static_cast<std::size_t>(slot)];
}

const char* PointResults::SlotName(HistogramSlot slot) {
  return kNames[static_cast<std::size_t>(slot)];
}

void PointResults::Merge(PointResults& from) {
  for (int slot = 0; slot < HistogramSlotCount; ++slot) {
    std::unique_ptr<Distribution>& into = Histogram(static_cast<HistogramSlot>(slot));
    std::unique_ptr<Distribution>& other = from.Histogram(static_cast<HistogramSlot>(slot));
    if (!other) continue;
    if (!into) {
      into = std::move(other);
    } else {
      into->Merge(*other);
    }
  }
  AddCells(collisionCounts, from.collisionCounts);
  // The spread grid is copied only when the deposition grid is taken over whole, so the two stay
  // matched.
  if (EnergyGrid.empty() && !from.EnergyGrid.empty()) DiffusedGrid = from.DiffusedGrid;
  AddCells(EnergyGrid, from.EnergyGrid);
  // The summed grid is no longer the one the diffused grid was spread from.
  diffusedElectrons = -1;
}

void NormaliseResults(Simulation& s, const Simulation& f) {
  // The enabled flags come from f, while the results changed are those of s.
  const auto& d = f.distributionSettings;
  if (d[MaxDepthKind].enabled) NormaliseMaxDepth(s);
  if (d[BackscatteredEnergyKind].enabled) NormaliseBackscatteredEnergy(s);
  if (d[TransmittedEnergyKind].enabled) NormaliseTransmittedEnergy(s);
  if (d[SurfaceRadiusKind].enabled) NormaliseSurfaceRadius(s);
  if (f.deposEnabled) NormalizeEnergyGrid(s);
  if (d[BackscatteredAngleKind].enabled) NormalizeBackscatteredAngle(s);
  if (d[AngleEnergyKind].enabled) NormalizeAngleEnergy(s);
}
