/*
 * Turns a point's deposition grid, or its diffused copy, into what is displayed and exported:
 * sections and projections, grey levels, equi-energy segments and cathodoluminescence profiles.
 * ShownDepositionGrid picks the grid and recomputes the diffused one when it is stale.
 * ShownGridMaximum must be given the very vector that ShownDepositionGrid returned, because it
 * tells the two grids apart by address. BuildEnergyMap's result feeds GreyLevel and
 * TraceEquiEnergy, and the profiles read the grid directly, each after checking its size against
 * the three divisions.
 */
#include "results/DepositionMaps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "results/Deposition.h"
#include "simulation/record/simul.h"

namespace {

// A zero or negative division also rejects the grid, which is what lets BuildEnergyMap take the
// maximum of its cells without checking for an empty map.
bool GridMatches(const std::vector<double>& grid, const std::array<int, 3>& n) {
  return n[0] > 0 && n[1] > 0 && n[2] > 0 &&
         grid.size() == static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]) *
                            static_cast<std::size_t>(n[2]);
}

double Cell(const std::vector<double>& grid, const std::array<int, 3>& n, int i, int j, int k) {
  return grid[static_cast<std::size_t>(i) +
              static_cast<std::size_t>(n[0]) *
                  (static_cast<std::size_t>(j) + static_cast<std::size_t>(n[1]) * k)];
}

/// Every value in percent of their sum; all 0 when the sum is not positive.
void ToPercent(std::vector<double>& values) {
  // Example: {1, 3} becomes {25, 75}; a sum of 0, a negative sum or an infinite or NaN sum gives
  // all zeros instead of dividing by it.
  double total = 0.0;
  for (double v : values) total += v;
  for (double& v : values) v = total > 0.0 && std::isfinite(total) ? v / total * 100.0 : 0.0;
}

}  // namespace

const std::vector<double>& ShownDepositionGrid(Simulation& point) {
  if (!point.diffusionEnabled || point.EnergyGrid.empty()) return point.EnergyGrid;
  // Spread afresh when the settings changed, and when the grid did (more electrons, or the
  // division by the electron count at the end of the point).
  const bool stale = point.DiffusedGrid.size() != point.EnergyGrid.size() ||
                     point.diffusionLength != point.lastDiffusionLength ||
                     point.surfaceFactor != point.lastSurfaceFactor ||
                     point.diffusedElectrons != point.electronsSimulated;
  // On failure the deposition grid is shown rather than the old diffused one.
  if (stale && !ComputeDiffusedGrid(point)) return point.EnergyGrid;
  return point.DiffusedGrid;
}

void FollowDiffusionSettings(Simulation& point, const Simulation& settings) {
  point.diffusionEnabled = settings.diffusionEnabled;
  point.diffusionLength = settings.diffusionLength;
  point.surfaceFactor = settings.surfaceFactor;
}

double ShownGridMaximum(Simulation& point, const std::vector<double>& shown) {
  // Compares addresses, not contents: only the vector that ShownDepositionGrid returned for the
  // deposition grid gets the recorded maximum, and a copy of it would be scanned instead.
  if (&shown == &point.EnergyGrid) return point.MaxEnergyDensity;
  return shown.empty() ? 0.0 : *std::max_element(shown.begin(), shown.end());
}

EnergyMap BuildEnergyMap(const std::vector<double>& grid, const std::array<int, 3>& n,
                         const EnergyMapChoice& choice, double gridMaximum) {
  EnergyMap map;
  if (!GridMatches(grid, n)) return map;
  map.columns = n[0];
  // Seen from above the rows run along y and z is collapsed; from the side the rows run along z
  // and y is collapsed. Example: with 50 y cells, an XZ plane of 70 is drawn as plane 49, and −3
  // as plane 0.
  map.rows = choice.fromAbove ? n[1] : n[2];
  const int depthOfProjection = choice.fromAbove ? n[2] : n[1];
  const int plane = std::clamp(choice.plane, 0, depthOfProjection - 1);
  map.cells.assign(static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows), 0.0);
  for (int k = 0; k < map.rows; ++k) {
    for (int i = 0; i < map.columns; ++i) {
      double value = 0.0;
      if (choice.sum) {
        for (int p = 0; p < depthOfProjection; ++p)
          value += choice.fromAbove ? Cell(grid, n, i, k, p) : Cell(grid, n, i, p, k);
      } else {
        value = choice.fromAbove ? Cell(grid, n, i, k, plane) : Cell(grid, n, i, plane, k);
      }
      map.cells[static_cast<std::size_t>(i + map.columns * k)] = value;
    }
  }
  // Only an XZ plane keeps the grid-wide maximum; projections and XY planes are scaled to their
  // own largest cell.
  if (!choice.fromAbove && !choice.sum) {
    map.maximum = gridMaximum;
  } else {
    map.maximum = *std::max_element(map.cells.begin(), map.cells.end());
  }
  return map;
}

int GreyLevel(double value, double maximum) {
  // Example: a value at half the maximum gives 127.5, truncated to 127, so grey 128; values above
  // the maximum or below zero are clamped to black or white.
  if (!(maximum > 0.0) || !std::isfinite(maximum) || !std::isfinite(value)) return 255;
  const double m = std::clamp(value / maximum * 255.0, 0.0, 255.0);
  return 255 - static_cast<int>(m);
}

std::vector<MapSegment> TraceEquiEnergy(const EnergyMap& map, double d, bool interpolated) {
  std::vector<MapSegment> segments;
  const int nx = map.columns, nz = map.rows;
  if (nx < 3 || nz < 3 || map.cells.size() != static_cast<std::size_t>(nx) * nz) return segments;
  struct Crossing {
    bool exists = false;
    double x = 0, y = 0;
  };
  // The crossing from cell a to its neighbour b: the value falls through d going from a to b.
  const auto crossing = [&](int ia, int ka, int ib, int kb) {
    Crossing c;
    const double a = map.At(ia, ka), b = map.At(ib, kb);
    // Only a strict fall from a to b counts, so a cell exactly at d crosses nothing. Example: a =
    // 10, b = 2, d = 8 gives t = 0.25, a quarter of the way from a's centre towards b's.
    if (!(a > d && d > b)) return c;
    const double t = interpolated ? (a - d) / (a - b) : 0.5;
    c.exists = true;
    c.x = ia + 0.5 + t * (ib - ia);
    c.y = ka + 0.5 + t * (kb - ka);
    return c;
  };
  // Only the first existing partner is joined, so each call adds at most one segment.
  const auto join = [&](const Crossing& from, std::initializer_list<Crossing> partners) {
    for (const Crossing& to : partners) {
      if (!to.exists) continue;
      segments.push_back({from.x, from.y, to.x, to.y});
      return;
    }
  };
  // Only interior cells are visited, so every neighbour at ±1 exists.
  for (int i = 1; i <= nx - 2; ++i) {
    for (int k = 1; k <= nz - 2; ++k) {
      // Downwards and upwards: the partners lie round the two squares of cell centres on
      // either side of the crossed segment.
      for (const int dk : {1, -1}) {
        const Crossing c = crossing(i, k, i, k + dk);
        if (!c.exists) continue;
        join(c, {crossing(i + 1, k + dk, i, k + dk), crossing(i, k, i + 1, k),
                 crossing(i + 1, k, i + 1, k + dk)});
        join(c, {crossing(i - 1, k + dk, i, k + dk), crossing(i, k, i - 1, k),
                 crossing(i - 1, k, i - 1, k + dk)});
      }
      // Sideways: only the crossing of the same direction one row down and up.
      for (const int di : {1, -1}) {
        const Crossing c = crossing(i, k, i + di, k);
        if (!c.exists) continue;
        join(c, {crossing(i, k + 1, i + di, k + 1)});
        join(c, {crossing(i, k - 1, i + di, k - 1)});
      }
    }
  }
  return segments;
}

std::vector<double> CLByDepth(const std::vector<double>& grid, const std::array<int, 3>& n) {
  if (!GridMatches(grid, n)) return {};
  std::vector<double> profile(static_cast<std::size_t>(n[2]), 0.0);
  for (int k = 0; k < n[2]; ++k) {
    for (int j = 0; j < n[1]; ++j) {
      for (int i = 0; i < n[0]; ++i) profile[static_cast<std::size_t>(k)] += Cell(grid, n, i, j, k);
    }
  }
  ToPercent(profile);
  return profile;
}

std::vector<double> CLByRadius(const std::vector<double>& grid, const std::array<int, 3>& n,
                               double lateralRange) {
  if (!GridMatches(grid, n)) return {};
  const int nx = n[0], ny = n[1];
  std::vector<double> rings(static_cast<std::size_t>(nx), 0.0);
  const float w = static_cast<float>(lateralRange);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      double column = 0.0;
      for (int k = 0; k < n[2]; ++k) column += Cell(grid, n, i, j, k);
      // The distance of the cell's centre from the beam (single precision).
      const float dy = (static_cast<float>(j + 0.5) / static_cast<float>(ny) - 0.5f) * w;
      const float dx = (static_cast<float>(i + 0.5) / static_cast<float>(nx) - 0.5f) * w;
      const float r = std::sqrt(dy * dy + dx * dx);
      // Example: 10 × 10 cells over W = 1000, cell (7, 5): dx = 250, dy = 50, r ≈ 255, ring 2. The
      // clamp keeps the index at nx − 1 or below, and a W that is not positive puts everything in
      // ring 0.
      int ring = w > 0.0f ? static_cast<int>(r / w * static_cast<float>(nx)) : 0;
      ring = std::clamp(ring, 0, nx - 1);
      rings[static_cast<std::size_t>(ring)] += column;
    }
  }
  const double step = lateralRange / nx;
  for (int k = 0; k < nx; ++k) {
    // Ring k spans k·step to (k + 1)·step, so its area is π(2k + 1)·step²; with step 100, ring 2
    // covers about 157 080.
    const double area = std::numbers::pi * ((k + 1) * step) * ((k + 1) * step) -
                        std::numbers::pi * (k * step) * (k * step);
    rings[static_cast<std::size_t>(k)] =
        area > 0.0 ? rings[static_cast<std::size_t>(k)] / area : 0.0;
  }
  ToPercent(rings);
  return rings;
}
