/*
 * Turns parts of a Simulation into Table values and writes any Table as CSV or JSON. Each builder
 * fills the columns, notes and rows itself, and its cells are either doubles or strings. The two
 * writers handle cells by kind. CSV gets numbers in their shortest round-trip text and quoted
 * strings where needed, while JSON gets numbers, with non-finite ones as null, and plain strings.
 * Both writers index each row by column, so they rely on every row holding one cell per column.
 */
#include "runner/Tables.h"

#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "results/DepositionMaps.h"
#include "results/Distribution.h"
#include "results/TextExport.h"
#include "runner/CommandLine.h"
#include "simulation/record/simul.h"

namespace {

// The order of the X-ray lines, used as the index into the summed distributions and for the column
// name prefixes.
constexpr const char* kLines[3] = {"K", "LIII", "MV"};

// The shortest text that reads back as the same double.
std::string Shortest(double value) {
  // Non-finite values get fixed spellings, so a NaN is always written as "nan", whatever its sign
  // bit.
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  char buffer[32];
  // to_chars with no format or precision gives the shortest text that reads back exactly, e.g. 0.1
  // gives "0.1"; 32 bytes holds the longest such form of a double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Quotes only text that holds a comma, a double quote or a newline; inner quotes are doubled, so
// a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

// Each bin's position is the stored one when the histogram is flagged as having explicit positions
// and holds one for that bin; otherwise ValueOfBin computes it.
Table HistogramTable(const Distribution& histogram) {
  Table table;
  table.columns = {Utf8(histogram.xLabel), Utf8(histogram.yLabel)};
  table.notes.push_back(Utf8(histogram.title) + ": each bin from its position to the next's");
  const bool stored = histogram.explicitPositions != 0;
  for (int i = 0; i < histogram.BinCount(); ++i) {
    const auto bin = static_cast<std::size_t>(i);
    const double position = stored && bin < histogram.positions.size() ? histogram.positions[bin]
                                                                       : histogram.ValueOfBin(i);
    table.rows.push_back({position, histogram.values[bin]});
  }
  return table;
}

// The sensor column is added only when the sensor is in use and its series has one value per
// position, so rows never hold a missing cell.
Table BeByPositionTable(const Simulation& holder) {
  Table table;
  const bool sensor =
      holder.useSensor && holder.sensorBeByPosition.size() == holder.beByPosition.size();
  table.columns = {"beam_x_nm", "backscatter_coefficient", "backscatter_coefficient_stderr"};
  if (sensor) table.columns.push_back("sensor_backscatter_coefficient");
  table.notes.push_back("standard errors are binomial, for " +
                        std::to_string(holder.electronCount) + " electrons per position");
  for (std::size_t i = 0; i < holder.beByPosition.size(); ++i) {
    const double eta = holder.beByPosition[i];
    const double n = holder.electronCount;
    std::vector<Table::Cell> row = {holder.LineScanPosition(static_cast<int>(i)), eta,
                                    n > 0 ? std::sqrt(std::max(0.0, eta * (1 - eta)) / n) : 0.0};
    if (sensor) row.push_back(holder.sensorBeByPosition[i]);
    table.rows.push_back(row);
  }
  return table;
}

// `found` is set before the early return, so the caller can always read it; a table without the
// element has no columns or rows.
Table XRayTable(const Simulation& point, const std::string& symbol, bool radial, bool& found) {
  Table table;
  XRaySums sums;
  found = SumXRays(point, symbol, radial, sums);
  const auto& generated = sums.generated;
  const auto& emitted = sums.emitted;
  const auto& totals = sums.generatedTotal;
  if (!found) return table;
  const double step = point.xrayDepthStep;
  if (radial) {
    table.columns = {"radius_from_nm", "radius_to_nm"};
    table.notes.push_back("rings around the beam, per nm2 and electron");
  } else {
    table.columns = {"depth_from_nm", "depth_to_nm", "mass_depth_from_ug_cm2",
                     "mass_depth_to_ug_cm2"};
    table.notes.push_back("phi(rho z): per slice, relative to a free-standing film of one slice");
  }
  // A line whose generated total is 0 gets no columns, and the row loop below skips it the same
  // way, so header and cells stay aligned.
  for (std::size_t line = 0; line < 3; ++line) {
    if (totals[line] == 0) continue;
    table.columns.push_back(std::string(kLines[line]) + "_generated");
    table.columns.push_back(std::string(kLines[line]) + "_emitted");
  }
  // The row count follows the first line's generated series; a longer or shorter series for
  // another line is cut or padded with 0.
  for (std::size_t i = 0; i < generated[0].size(); ++i) {
    const double from = static_cast<double>(i) * step, to = from + step;
    std::vector<Table::Cell> row = {from, to};
    if (!radial) {
      row.push_back(MassDepth(point, from));
      row.push_back(MassDepth(point, to));
    }
    for (std::size_t line = 0; line < 3; ++line) {
      if (totals[line] == 0) continue;
      row.push_back(i < generated[line].size() ? generated[line][i] : 0.0);
      row.push_back(i < emitted[line].size() ? emitted[line][i] : 0.0);
    }
    table.rows.push_back(row);
  }
  return table;
}

// The table keeps only its header and note when the grid's size does not match nx·ny·nz or nx is
// not positive.
Table DepositionTable(Simulation& point) {
  Table table;
  table.columns = {"x_nm", "y_nm", "z_nm", "keV_per_electron"};
  table.notes.push_back("cell centres in sample coordinates; energy per incident electron");
  const int nx = point.deposDivisions[0], ny = point.deposDivisions[1],
            nz = point.deposDivisions[2];
  if (point.EnergyGrid.size() != static_cast<std::size_t>(nx) * ny * nz || nx <= 0) return table;
  const std::vector<double>& grid = ShownDepositionGrid(point);
  // The grids are compared by address: the diffusion note is added only when ShownDepositionGrid
  // returned a grid other than the raw one.
  if (&grid != &point.EnergyGrid) {
    table.notes.push_back("spread by carrier diffusion: length " +
                          std::to_string(point.diffusionLength) + " nm, surface factor " +
                          std::to_string(point.surfaceFactor));
  }
  const double w = point.lateralRange, d = point.maximumRange;
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        // nx/2 is integer division before the 0.5 is added: with nx 4 and a width of 100 nm, i = 0
        // gives beamX − 37.5 and i = 3 gives beamX + 37.5.
        const double x = (i - nx / 2 + 0.5) / nx * w + point.beamX;
        const double y = (j - ny / 2 + 0.5) / ny * w + point.beamY;
        const double z = (k + 0.5) / nz * d;
        // The flat index runs with x fastest and then y, then z, matching the loop order, so the
        // rows come out in storage order.
        table.rows.push_back({x, y, z, grid[static_cast<std::size_t>(i + nx * (j + ny * k))]});
      }
    }
  }
  return table;
}

// Trajectories are numbered from 0 in their stored order; a point with no region gets an empty
// string, and the two flags are written as numbers.
Table TrajectoryTable(const Simulation& point) {
  Table table;
  table.columns = {"trajectory", "point",  "x_nm",          "y_nm",       "z_nm",
                   "energy_keV", "region", "backscattered", "transmitted"};
  int index = 0;
  for (const Trajectory& t : point.trajectories) {
    for (std::size_t p = 0; p < t.points.size(); ++p) {
      const TrajectoryPoint& q = t.points[p];
      table.rows.push_back({static_cast<double>(index), static_cast<double>(p), q.x, q.y, q.z,
                            q.energy, q.region ? Utf8(q.region->name) : std::string(),
                            static_cast<double>(t.backscattered),
                            static_cast<double>(t.transmitted)});
    }
    ++index;
  }
  return table;
}

// Notes come first as "#" lines, then the quoted header, then one line per row.
void WriteCsv(std::ostream& out, const Table& table) {
  for (const std::string& note : table.notes) out << "# " << note << '\n';
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    out << (c ? "," : "") << CsvField(table.columns[c]);
  }
  out << '\n';
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) out << ',';
      if (const double* number = std::get_if<double>(&row[c])) {
        out << Shortest(*number);
      } else {
        out << CsvField(std::get<std::string>(row[c]));
      }
    }
    out << '\n';
  }
}

// Columns are written as arrays of cells in header order, since ordered_json keeps insertion
// order; a repeated column name keeps only its last column.
void WriteJson(std::ostream& out, const Table& table) {
  nlohmann::ordered_json columns = nlohmann::ordered_json::object();
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& row : table.rows) {
      if (const double* number = std::get_if<double>(&row[c])) {
        cells.push_back(std::isfinite(*number) ? nlohmann::json(*number) : nlohmann::json());
      } else {
        cells.push_back(std::get<std::string>(row[c]));
      }
    }
    columns[table.columns[c]] = cells;
  }
  nlohmann::ordered_json document = {{"notes", table.notes}, {"columns", columns}};
  // The dump is compact, and the replace handler writes invalid UTF-8 in strings as U+FFFD instead
  // of throwing.
  out << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// The header always names K, LIII and MV, while each row takes one cell per series in the entry; a
// series shorter than the row count is padded with 0.
Table XRayIntensityTable(const Simulation& holder, const std::string& symbol, bool& found) {
  Table table;
  const Simulation::LineScanXRay* entry = LineScanXRayOf(holder, symbol);
  found = entry != nullptr;
  if (!found) return table;
  table.columns = {"beam_x_nm", "K", "LIII", "MV"};
  table.notes.push_back("X-ray intensity of " + symbol +
                        " leaving towards the detector, by shell, per electron");
  for (std::size_t i = 0; i < LineScanRows(*entry); ++i) {
    std::vector<Table::Cell> row = {holder.LineScanPosition(static_cast<int>(i))};
    for (const auto& line : entry->intensities) row.push_back(i < line.size() ? line[i] : 0.0);
    table.rows.push_back(row);
  }
  return table;
}
