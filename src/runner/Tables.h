#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

class Simulation;
class Distribution;

// Results as tidy tables: one header row naming each column with its unit, one row per
// observation. Written as CSV or as JSON (an object of columns), numbers in their shortest form
// that reads back exactly.

/// A column-wise table; every column has as many cells as there are rows.
struct Table {
  using Cell = std::variant<double, std::string>;
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> notes;  ///< what a reader should know (JSON "notes"; CSV "#" lines)
};

/// Bins of a histogram: its x label and y label as the columns, stored positions where it has
/// them.
Table HistogramTable(const Distribution& histogram);
/// Backscattering coefficient (with its binomial standard error) by line-scan position.
Table BeByPositionTable(const Simulation& holder);
/// φ(ρz) (depth slices, with mass depth in µg/cm²) or radial rings of an element, summed over
/// the regions that hold it; false in `found` when the point has no such distributions.
Table XRayTable(const Simulation& point, const std::string& symbol, bool radial, bool& found);
/// The deposition grid as (x, y, z of the cell's centre in sample coordinates, keV per
/// electron) rows.
Table DepositionTable(Simulation& point);
/// An element's X-ray intensities (K, LIII, MV) by line-scan position; false in `found` when the
/// point holds none for that symbol.
Table XRayIntensityTable(const Simulation& holder, const std::string& symbol, bool& found);
/// Every kept trajectory's points.
Table TrajectoryTable(const Simulation& point);

void WriteCsv(std::ostream& out, const Table& table);
void WriteJson(std::ostream& out, const Table& table);
