#pragma once

#include <array>
#include <vector>

class Simulation;

// What the energy-deposition displays and exports show of a point's grid: the grid itself or
// the grid spread by carrier diffusion, two-dimensional maps of it (a section or a projection),
// the lines of equal deposited energy on a map, and the cathodoluminescence profiles by depth
// and by radius. Cells are indexed i + nx·(j + ny·k) as in the deposition grid.

/// The grid the displays show: the diffused grid when diffusion is enabled (computed afresh
/// when its length or surface factor or the deposition grid changed since the last
/// computation), else the deposition grid. Falls back to the deposition grid when the diffused one
/// cannot be computed.
const std::vector<double>& ShownDepositionGrid(Simulation& point);

/// Gives `point` the carrier-diffusion settings of the document's `settings` (whether it is on,
/// its length and surface factor), so that its shown grid follows them.
void FollowDiffusionSettings(Simulation& point, const Simulation& settings);

/// A two-dimensional map of the grid: `columns` cells across (x) by `rows` cells (z for a
/// section seen from the side, y for one seen from above), cell (i, k) at i + columns·k, and
/// the value its grey levels and equi-energy lines are measured against.
struct EnergyMap {
  int columns = 0;
  int rows = 0;
  std::vector<double> cells;
  double maximum = 0.0;
  double At(int i, int k) const { return cells[static_cast<std::size_t>(i + columns * k)]; }
};

/// How a map is cut from the grid.
struct EnergyMapChoice {
  bool fromAbove = false;  ///< XY (seen from above) instead of XZ (seen from the side)
  bool sum = true;         ///< sum over the projected axis instead of one plane
  int plane = 0;           ///< y index (XZ) or z index (XY) of the plane when not summing
};

/// The map of `grid` (`divisions` cells along x, y, z). Its maximum is its own largest value,
/// except for an XZ plane, which is measured against `gridMaximum`, the largest cell of the
/// whole grid, so that every plane of a series is drawn on the same scale. A plane outside the
/// grid is brought to its nearest one; a grid whose size does not match gives an empty map.
EnergyMap BuildEnergyMap(const std::vector<double>& grid, const std::array<int, 3>& divisions,
                         const EnergyMapChoice& choice, double gridMaximum);

/// The map's maximum for the shown grid of `point` (see BuildEnergyMap): the deposition grid's
/// recorded maximum density (0 until the point has ended), or the diffused grid's largest cell.
double ShownGridMaximum(Simulation& point, const std::vector<double>& shown);

/// Grey level 0 … 255 of a cell (255 white for an empty cell, 0 black for the maximum); white
/// everywhere when the maximum is 0.
int GreyLevel(double value, double maximum);

/// The fractions of the map maximum at which equi-energy lines are drawn, in drawing order,
/// with their colours (0x00RRGGBB).
inline constexpr std::array<double, 6> kEquiEnergyLevels = {0.05, 0.10, 0.25, 0.50, 0.75, 0.90};
inline constexpr std::array<unsigned, 6> kEquiEnergyColours = {0x00C0C0, 0xFF0000, 0x00C000,
                                                               0xC0C000, 0x0000FF, 0xC000C0};

/// One piece of an equi-energy line, in cell units: cell (i, k) has its centre at
/// (i + 0.5, k + 0.5).
struct MapSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

/// The equi-energy line at value `level` of the map: where the value passes `level` between
/// the centres of two neighbouring cells (at the interpolated position along the segment that
/// joins them, or midway when `interpolated` is off), crossings around each interior cell are
/// joined to the next crossing round the same square of cell centres. A map of fewer than three
/// cells along either axis has no interior cell and no line.
std::vector<MapSegment> TraceEquiEnergy(const EnergyMap& map, double level, bool interpolated);

/// Cathodoluminescence by depth: the energy of each z layer of `grid` summed over x and y, in
/// percent of the sum over all layers (all 0 for an empty grid).
std::vector<double> CLByDepth(const std::vector<double>& grid, const std::array<int, 3>& divisions);

/// Cathodoluminescence by radius: the grid summed over z, gathered in nx rings round the beam
/// of width W / nx (W = `lateralRange`, the grid's width), each ring divided by its area, then
/// in percent of the sum of all rings (all 0 for an empty grid).
std::vector<double> CLByRadius(const std::vector<double>& grid, const std::array<int, 3>& divisions,
                               double lateralRange);
