/*
 * Turns a simulated point's results into tab-separated text on the stream passed in: trajectories,
 * backscattering and X-ray intensities by line-scan position, X-ray depth or radial distributions
 * per element, and the energy deposition grid. The X-ray writers first merge each element symbol's
 * results over all regions that hold it (SumXRays, XRayTotalsBySymbol), so a symbol found in
 * several layers or grains yields one block. WriteXRayText only picks a heading and leaves the
 * writing to WriteXRayBlock. Utf8 turns stored label bytes into UTF-8 text.
 */
#include "results/TextExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "results/DepositionMaps.h"
#include "simulation/record/simul.h"

namespace {

const char* YesNo(int flag) {
  return flag ? "yes" : "no";
}

}  // namespace

// Texts are stored as bytes: UTF-8 where the runner or a modern editor wrote them, Windows-1252
// where the desktop's labels did ("nm²" as 0xB2). Valid UTF-8 stays as it is; anything else is
// read as Windows-1252 (its 0x80 … 0x9F as Latin-1, which covers the texts we write).
std::string Utf8(const std::string& bytes) {
  // First pass: walks the text sequence by sequence, taking each lead byte's length from its high
  // bits (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4); any other lead byte gives length 0 and
  // ends the scan as invalid.
  std::size_t i = 0;
  bool valid = true;
  while (i < bytes.size() && valid) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    // A sequence cut off by the end of the text is invalid, and each continuation byte must have
    // the form 10xxxxxx.
    valid = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
    }
    i += length;
  }
  if (valid) return bytes;
  // Second pass, only for text that is not valid UTF-8: ASCII bytes are kept and every other byte
  // becomes the two-byte UTF-8 form of the same code point, e.g. 0xB2 gives 0xC2 (0xC0 | 0xB2 >>
  // 6) then 0xB2 (0x80 | 0xB2 & 0x3F).
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

void WriteTrajectoriesText(std::ostream& out, const Simulation& point) {
  const std::string rule(65, '-');
  // The note is printed once when any trajectory lacks directions, even if others have them.
  bool directionsMissing = false;
  for (const Trajectory& t : point.trajectories) directionsMissing |= !t.directionsKnown;
  if (directionsMissing) {
    out << "Directions Rx, Ry, Rz are not stored in simulation files: they are left empty for "
           "the trajectories read from one.\n";
  }
  int index = 0;
  for (const Trajectory& t : point.trajectories) {
    // Each block opens with a tab-framed rule of 65 dashes and ends with the bare rule and no
    // newline, so the next block's leading tab continues that line.
    out << '\t' << rule << '\t' << '\n';
    out << '\t' << "Trajectory" << '\t' << index++ << '\n' << '\n';
    out << "BackScattered\tTransmitted\tDetected\tDisplayed\tNb Collisions\tMax Depth\t"
           "Mean Free Path\tMean dE/dS\tMean Phi\tMean Theta\tMean Position\n";
    // The Displayed column shows the trajectory's retained flag.
    out << YesNo(t.backscattered) << '\t' << YesNo(t.transmitted) << '\t' << YesNo(t.detected)
        << '\t' << YesNo(t.retained) << '\t' << t.collisionCount << '\t' << t.maxDepth << '\t'
        << t.meanFreePath << '\t' << t.meanEnergyLoss << '\t' << t.meanPhi << '\t' << t.meanTheta
        << '\t' << '(' << t.meanX << ',' << t.meanY << ',' << t.meanZ << ')' << '\t' << '\n';
    if (!t.points.empty()) {
      out << '\n' << "X\tY\tZ\tRx\tRy\tRz\tEnergy\tRegion\n";
      for (const TrajectoryPoint& p : t.points) {
        out << p.x << '\t' << p.y << '\t' << p.z << '\t';
        if (t.directionsKnown) {
          out << p.cx << '\t' << p.cy << '\t' << p.cz << '\t';
        } else {
          // Three empty cells keep Energy and Region under their headings when directions are
          // unknown.
          out << "\t\t\t";
        }
        // A point with no region gets an empty region cell.
        out << p.energy << '\t' << (p.region ? p.region->name : std::string()) << '\n';
      }
    }
    out << rule;
  }
}

void WriteBeByPositionText(std::ostream& out, const Simulation& holder) {
  const int count = static_cast<int>(holder.beByPosition.size());
  // The sensor columns are added only when the sensor is on and its series has one value per
  // position; otherwise only the plain series is written.
  const bool sensor =
      holder.useSensor && holder.sensorBeByPosition.size() == holder.beByPosition.size();
  out << "BE by position" << '\n' << "Position (nm)" << '\t' << "BE Coeff";
  if (sensor) out << '\t' << "Position (nm)" << '\t' << "BE Coeff";
  out << '\n';
  for (int i = 0; i < count; ++i) {
    // The position is repeated beside the sensor value, so each series reads as its own two-column
    // pair.
    const double position = holder.LineScanPosition(i);
    out << position << '\t' << holder.beByPosition[static_cast<std::size_t>(i)];
    if (sensor)
      out << '\t' << position << '\t' << holder.sensorBeByPosition[static_cast<std::size_t>(i)];
    out << '\n';
  }
}

namespace {

// Grows `into` with zeros to the longer length so arrays of different regions add slice by slice,
// e.g. lengths 3 and 5 give 5 entries, the last two from `from` alone.
void AddArray(std::vector<double>& into, const std::vector<double>& from) {
  if (into.size() < from.size()) into.resize(from.size(), 0.0);
  for (std::size_t i = 0; i < from.size(); ++i) into[i] += from[i];
}

}  // namespace

bool SumXRays(const Simulation& point, const std::string& symbol, bool radial, XRaySums& sums) {
  bool found = false;
  for (const Region& region : point.regions) {
    for (const Element_Info& e : region.elements) {
      // The stored symbol is compared up to its first null character.
      if (symbol != e.symbol.data()) continue;
      for (std::size_t line = 0; line < 3; ++line) {
        // Totals are added for every region holding the symbol, even one without arrays, but only
        // a region with arrays makes the result true.
        sums.generatedTotal[line] += e.generatedIntensity[line];
        sums.emittedTotal[line] += e.emittedIntensity[line];
      }
      if (!e.HasXRayArrays()) continue;
      found = true;
      // `radial` selects the ring arrays instead of the depth arrays for all three lines.
      const auto& generated = radial ? e.radialGenerated : e.depthGenerated;
      const auto& emitted = radial ? e.radialEmitted : e.depthEmitted;
      for (std::size_t line = 0; line < 3; ++line) {
        AddArray(sums.generated[line], generated[line]);
        AddArray(sums.emitted[line], emitted[line]);
      }
    }
  }
  return found;
}

double MassDepth(const Simulation& point, double z) {
  // In a grain-boundary sample the grain whose lateral bounds contain beamX gives the whole depth
  // one density, e.g. 19.3 g/cm³ at z = 50 nm gives 96.5 µg/cm²; a beam outside every grain gives
  // 0.
  if (point.sampleKind == GrainBoundary) {
    for (const Region& region : point.regions) {
      if (region.lowerBound <= point.beamX && point.beamX <= region.upperBound) {
        return region.density * z * 0.1;  // g/cm³ × nm → µg/cm²
      }
    }
    return 0.0;
  }
  // Each layer adds only its part between the surface (clipped at 0) and z: with layers 0–50 nm
  // and 50–1000 nm and z = 80 nm, 50 nm of the first and 30 nm of the second count, and layers
  // wholly below z add nothing.
  double mass = 0.0;
  for (const Region& region : point.regions) {
    // A layer reaches from lowerBound (its top) down to upperBound.
    const double top = std::max(0.0, region.lowerBound), bottom = std::min(z, region.upperBound);
    if (bottom > top) mass += region.density * (bottom - top) * 0.1;
  }
  return mass;
}

std::vector<XRayTotals> XRayTotalsBySymbol(const Simulation& point) {
  std::vector<XRayTotals> totals;
  for (const Region& region : point.regions) {
    for (const Element_Info& e : region.elements) {
      const std::string symbol = e.symbol.data();
      // The linear search keeps the symbols in first-appearance order; a new symbol starts from a
      // zeroed entry.
      auto entry = totals.begin();
      while (entry != totals.end() && entry->symbol != symbol) ++entry;
      if (entry == totals.end()) entry = totals.insert(totals.end(), XRayTotals{symbol});
      for (std::size_t line = 0; line < 3; ++line) {
        entry->generated[line] += e.generatedIntensity[line];
        entry->emitted[line] += e.emittedIntensity[line];
        // Each region's relative error becomes an absolute one (|intensity| × relative error)
        // before the regions' errors are added.
        entry->generatedError[line] +=
            std::fabs(e.generatedIntensity[line]) * e.generatedRelativeError[line];
        entry->emittedError[line] +=
            std::fabs(e.emittedIntensity[line]) * e.emittedRelativeError[line];
      }
    }
  }
  return totals;
}

std::vector<std::string> ElementSymbols(const Simulation& point) {
  std::vector<std::string> symbols;
  for (const Region& region : point.regions) {
    for (const Element_Info& e : region.elements) {
      const std::string symbol = e.symbol.data();
      if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end())
        symbols.push_back(symbol);
    }
  }
  return symbols;
}

bool WriteXRayText(std::ostream& out, const Simulation& point, const std::string& symbol,
                   bool radial) {
  XRayBlockHeading heading;
  if (radial) heading.title = "Radial Distribution of ";
  return WriteXRayBlock(out, point, symbol, radial, heading);
}

bool WriteXRayBlock(std::ostream& out, const Simulation& point, const std::string& symbol,
                    bool radial, const XRayBlockHeading& heading) {
  XRaySums e;
  if (!SumXRays(point, symbol, radial, e)) return false;
  // Total rows, column headings and row cells are written only for lines whose generated total is
  // non-zero, so the columns always match the headings.
  static constexpr const char* kTotals[3] = {"Ka1: ", "La1: ", "Ma1: "};
  static constexpr const char* kHeaders[3] = {"\tIntensity: K\tIntensity K ABS",
                                              "\tIntensity: LIII\tIntensity: LIII ABS",
                                              "\tIntensity: MV\tIntensity: MV ABS"};
  static constexpr const char* kCopyHeaders[3] = {"\tIntensity: K\tIntensity: K ABS",
                                                  "\tIntensity: LIII\tIntensity: LIII ABS",
                                                  "\tIntensity: MV\tIntensity: MV ABS"};
  // Copy mode prints numbers with "%f" (six decimals, so 1.2e-5 prints as 0.000012); otherwise the
  // stream's current formatting applies.
  const auto number = [&](double v) {
    if (heading.copy) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", v);
      out << text;
    } else {
      out << v;
    }
  };
  out << heading.title << symbol << '\n';
  if (heading.totals) {
    out << "Intensities:" << '\n';
    for (std::size_t line = 0; line < 3; ++line) {
      if (e.generatedTotal[line] == 0) continue;
      out << kTotals[line];
      number(e.generatedTotal[line]);
      out << " ABS: ";
      number(e.emittedTotal[line]);
      out << '\n';
    }
  }
  out << (radial ? "Distance(nm)" : "Depth(nm)");
  for (std::size_t line = 0; line < 3; ++line) {
    if (e.generatedTotal[line] != 0) out << (heading.copy ? kCopyHeaders : kHeaders)[line];
  }
  out << '\n';
  auto at = [](const std::vector<double>& values, std::size_t i) {
    return i < values.size() ? values[i] : 0.0;
  };
  // The row count comes from the K line's array; the other lines' shorter arrays are padded with 0
  // by `at`, and longer ones are cut to that count.
  const std::size_t slices = e.generated[0].size();
  for (std::size_t i = 0; i < slices; ++i) {
    // The first column is the slice index times xrayDepthStep, for radial rings as well as depth
    // slices.
    number(static_cast<double>(i) * point.xrayDepthStep);
    for (std::size_t line = 0; line < 3; ++line) {
      if (e.generatedTotal[line] == 0) continue;
      out << '\t';
      number(at(e.generated[line], i));
      out << '\t';
      number(at(e.emitted[line], i));
    }
    out << '\n';
  }
  return true;
}

bool WriteDepositionText(std::ostream& out, Simulation& point) {
  const int nx = point.deposDivisions[0], ny = point.deposDivisions[1],
            nz = point.deposDivisions[2];
  // Nothing is written unless every count is positive and the grid has exactly nx × ny × nz cells,
  // e.g. 5 × 5 × 10 needs 250 entries.
  if (point.EnergyGrid.empty() || nx <= 0 || ny <= 0 || nz <= 0 ||
      point.EnergyGrid.size() != static_cast<std::size_t>(nx) * ny * nz) {
    return false;
  }
  const std::vector<double>& grid = ShownDepositionGrid(point);
  const double w = point.lateralRange, d = point.maximumRange;
  auto cell = [&](int i, int j, int k) {
    // x varies fastest, then y, then z: cell (1, 2, 3) of a 5 × 5 × 10 grid is entry 1 + 5 × (2 +
    // 5 × 3) = 86.
    return grid[static_cast<std::size_t>(i + nx * (j + ny * k))];
  };
  // The grid is laid around the beam, cell i reaching from (i - n/2)/n of the lateral range
  // from it (n/2 in whole cells, so an odd count has one more cell on the far side). Every
  // column, row and plane is labelled by its cell's lower edge in sample coordinates.
  auto edgeX = [&](int i) { return static_cast<double>(i - nx / 2) / nx * w + point.beamX; };
  // As for x: with ny = 5, w = 100 nm and beamY = 0, the edges run from −40 nm at j = 0 to 60 nm
  // at j = ny; z edges start at the surface in steps of maximumRange / nz.
  auto edgeY = [&](int j) { return static_cast<double>(j - ny / 2) / ny * w + point.beamY; };
  auto edgeZ = [&](int k) { return k * d / nz; };
  auto header = [&] {
    // Header row of the X lower edges, shared by both kinds of plane; it ends without a newline.
    for (int i = 0; i < nx; ++i) out << '\t' << edgeX(i) << "nm";
  };
  out << "Energy Density Distribution\n"
      << "Maximum Energy Density:" << *std::max_element(grid.begin(), grid.end()) << '\n'
      << '\n';
  out << "Division Sizes\n";
  out << "X :" << w / nx << " nm for " << nx << " divisions.\n";
  out << "Y :" << w / ny << " nm for " << ny << " divisions.\n";
  out << "Z :" << d / nz << " nm for " << nz << " divisions.\n";
  // edgeX(nx) is the upper edge of the last cell, so the stated range covers the whole grid.
  out << "X Range From:" << edgeX(0) << " To: " << edgeX(nx) << "nm" << '\n';
  out << "Y Range From:" << edgeY(0) << " To: " << edgeY(ny) << "nm" << '\n';
  out << "Z Range From: 0 To: " << d << "nm" << '\n';
  out << "Positions: lower edges of the cells, in sample coordinates (beam at x = " << point.beamX
      << " nm, y = " << point.beamY << " nm)\n";
  out << "XZ planes\n";
  for (int j = 0; j < ny; ++j) {
    out << "XZ plane " << j << "\tY Position: " << edgeY(j) << "nm\n";
    header();
    // In an XZ plane each row is one depth; the newline comes before each row, so the first row
    // also ends the header line.
    for (int k = 0; k < nz; ++k) {
      out << '\n' << edgeZ(k) << "nm";
      for (int i = 0; i < nx; ++i) out << '\t' << cell(i, j, k);
    }
    out << '\n';
  }
  out << "\nXY planes\n";
  for (int k = 0; k < nz; ++k) {
    out << "XY plane " << k << "\tZ Position: " << edgeZ(k) << "nm\n";
    header();
    out << '\n';
    // In an XY plane each row is one y position at the plane's depth.
    for (int j = 0; j < ny; ++j) {
      out << edgeY(j) << "nm";
      for (int i = 0; i < nx; ++i) out << '\t' << cell(i, j, k);
      out << '\n';
    }
  }
  return true;
}

const Simulation::LineScanXRay* LineScanXRayOf(const Simulation& holder,
                                               const std::string& symbol) {
  // Returns the first entry with the symbol; the pointer stays valid only while
  // holder.xrayByPosition is not changed.
  for (const Simulation::LineScanXRay& entry : holder.xrayByPosition) {
    if (entry.symbol == symbol) return &entry;
  }
  return nullptr;
}

std::size_t LineScanRows(const Simulation::LineScanXRay& entry) {
  std::size_t count = 0;
  // An entry without lines gives 0 rows.
  for (const auto& line : entry.intensities) count = std::max(count, line.size());
  return count;
}

bool WriteXRayIntensityText(std::ostream& out, const Simulation& holder,
                            const std::string& symbol) {
  const Simulation::LineScanXRay* entry = LineScanXRayOf(holder, symbol);
  if (entry == nullptr) return false;
  out << "Intensity by positon of " << symbol << '\n';
  out << "Position(nm)"
      << "\tK"
      << "\tLIII"
      << "\tMV" << '\n';
  // Lines shorter than the longest are padded with 0, so every row has one cell per line.
  for (std::size_t i = 0; i < LineScanRows(*entry); ++i) {
    out << holder.LineScanPosition(static_cast<int>(i));
    for (const auto& line : entry->intensities) out << '\t' << (i < line.size() ? line[i] : 0.0);
    out << '\n';
  }
  return true;
}
