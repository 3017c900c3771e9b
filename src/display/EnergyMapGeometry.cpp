/*
 * Turns an energy-deposition map and its simulated point into pixel geometry, with no window
 * involved. LayOutEnergyMap is called first and fixes the picture size, zoom, nm-to-pixel scale
 * and cell size. Every other planner here reads that layout. EnergyMapLayout::At maps cell
 * coordinates to zoomed pixels for both the filled cells and the equi-energy lines, so the two
 * stay aligned. PlanEnergyMapFrame adds region boundaries and a labelled distance grid, and
 * PlanEnergyLegend places the legend from the picture size alone.
 */
#include "display/EnergyMapGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simulation/record/simul.h"

namespace {

// Formats one number into a 96-byte buffer; snprintf truncates anything longer, so the result
// holds at most 95 characters.
std::string Format(const char* format, double value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Truncates toward zero and sends NaN or infinity to 0, so a bad scale or zoom yields pixel 0
// rather than a non-finite value that the int casts later could not convert.
double Trunc(double v) {
  return std::isfinite(v) ? std::trunc(v) : 0.0;
}

/// Keeps a pixel coordinate drawable (a boundary far outside the picture lands on its edge).
double Clamp(double v, int limit) {
  // Non-finite values become 0, and the range -1 … limit + 1 lets a boundary sit just past either
  // edge: with limit 500, a boundary at 10000 is drawn at 501.
  return std::clamp(std::isfinite(v) ? v : 0.0, -1.0, static_cast<double>(limit) + 1.0);
}

}  // namespace

// Zoom pushes a point away from the centre by its factor. With width 400, cellWidth 4 and zoom 2,
// column 60 lies at 240 unzoomed and at 200 + (240 − 200) · 2 = 280.
Pixel EnergyMapLayout::At(double column, double row) const {
  // Across: about the beam at the picture's centre. Down: about the surface at the top (side
  // view) or about the beam at the centre of the square (view from above).
  const double half = width / 2.0;
  const double x = half + (column * cellWidth - half) * zoom;
  // From above, rows scale about width / 2 exactly like columns, so the square view depends on the
  // width only; from the side, row 0 (the surface) stays fixed at the top.
  const double y = fromAbove ? half + (row * cellHeight - half) * zoom : row * cellHeight * zoom;
  return {Trunc(x), Trunc(y)};
}

EnergyMapLayout LayOutEnergyMap(const Simulation& point, const EnergyMap& map, int width,
                                int height, bool fromAbove, double zoom) {
  EnergyMapLayout layout;
  layout.width = width;
  layout.height = height;
  layout.fromAbove = fromAbove;
  // A zero, negative or non-finite zoom falls back to 1, so positions never collapse onto the
  // centre or turn NaN.
  layout.zoom = zoom > 0 && std::isfinite(zoom) ? zoom : 1.0;
  // With no lateral range the scale is 0: side-view cell heights and depth labels then come out 0
  // instead of dividing by zero.
  layout.scale = point.lateralRange > 0 ? width / point.lateralRange : 0.0;
  // The font follows the picture height: 14 px at 500 px high, 7 px at 250.
  layout.fontHeight = static_cast<int>(height * 14 / 500.0);
  // An empty map dimension leaves the cell size at 0 instead of dividing by zero; the cell loops
  // then run zero times anyway.
  if (map.columns > 0) layout.cellWidth = static_cast<double>(width) / map.columns;
  if (map.rows > 0) {
    // From above, the rows span the width, making the view width by width pixels. From the side,
    // they span the depth range: 1000 nm over 50 rows at 0.5 px/nm gives 10 px rows.
    layout.cellHeight = fromAbove ? static_cast<double>(width) / map.rows
                                  : point.maximumRange / map.rows * layout.scale;
  }
  return layout;
}

std::vector<MapCellRect> PlanMapCells(const EnergyMap& map, const EnergyMapLayout& layout) {
  std::vector<MapCellRect> cells;
  for (int i = 0; i < map.columns; ++i) {
    for (int k = 0; k < map.rows; ++k) {
      const int grey = GreyLevel(map.At(i, k), map.maximum);
      // Grey 255 is white, the background, so such cells are not planned at all.
      if (grey == 255) continue;
      // A cell's far corner is the near corner of the next diagonal cell, both zoomed, so
      // neighbouring cells share edges at any zoom.
      const Pixel a = layout.At(i, k), b = layout.At(i + 1, k + 1);
      // Cells wholly left of or above the picture, or starting past its right or bottom edge, are
      // dropped. Partly visible cells keep their coordinates outside the picture.
      if (b.u < 0 || b.v < 0 || a.u > layout.width || a.v > layout.height) continue;
      cells.push_back({static_cast<int>(a.u), static_cast<int>(a.v), static_cast<int>(b.u),
                       static_cast<int>(b.v), grey});
    }
  }
  return cells;
}

FramePlan PlanEnergyMapFrame(const Simulation& point, const EnergyMapLayout& layout,
                             const DisplayOptions& options, bool layers) {
  FramePlan plan;
  const int w = layout.width, h = layout.height;
  const double s = layout.scale * layout.zoom;
  const double f = layout.fontHeight;
  plan.fontHeight = layout.fontHeight;
  const Rgb black = MakeRgb(0, 0, 0);
  const Rgb grey = MakeRgb(150, 150, 150);
  if (layers) {
    for (const Region& region : point.regions) {
      if (point.sampleKind == GrainBoundary) {
        // Grain boundaries run vertically, so only their nm bounds across are converted, relative
        // to beamX at the centre. The lower bound is shifted one pixel right, and clamping keeps
        // distant boundaries on an edge.
        const double x1 = Clamp(1 + s * (region.lowerBound - point.beamX) + w / 2.0, w);
        const double x2 = Clamp(s * (region.upperBound - point.beamX) + w / 2.0, w);
        PlanGrainBoundaries(plan, region, x1, x2, w, h);
      } else if (!layout.fromAbove) {
        PlanLayerBoundaries(plan, region, s, w, h);
      }
    }
  }
  const double zoom = layout.zoom;
  const double lateral = point.lateralRange;
  // At least one interval, so the divisions by n below never divide by zero.
  const int n = std::max(1, options.scaleGrid[0]);
  if (!layout.fromAbove) {
    for (int i = 0; i < n; ++i) {
      // h / n is integer division, so lines fall on whole pixels: h 500 and n 3 give rows 0, 166
      // and 332, and the bottom edge gets no line.
      const double y = static_cast<double>(h / n * i);
      plan.lines.push_back({{0, y}, {static_cast<double>(w), y}, grey, FrameLine::Dotted});
      // The depth of row y in nm is pixels over scale, divided by the zoom about the surface: h
      // 500, scale 0.5, n 5, i 2 and zoom 1 give 400 nm.
      const double depth = layout.scale > 0 ? h / layout.scale / n * i / zoom : 0.0;
      plan.texts.push_back(
          {{static_cast<double>(w), y}, Format("%.1f nm", depth), black, FrameText::Right, true});
    }
  } else {
    // From above, lines go out from the centre both ways for i up to n / 2. With w 400, n 4,
    // lateral 200 and zoom 1, lines fall at 200, 300, 100, 400 and 0, labelled beamY, beamY ± 50
    // and beamY ± 100.
    for (int i = 0; i <= n / 2; ++i) {
      for (const int side : {1, -1}) {
        if (i == 0 && side == -1) break;  // one line at the centre
        const double y = Trunc(w / 2.0 + side * static_cast<double>(w) / n * i);
        plan.lines.push_back({{0, y}, {static_cast<double>(w), y}, grey, FrameLine::Dotted});
        plan.texts.push_back({{static_cast<double>(w), y},
                              Format("%.1f nm", point.beamY + side * lateral / n * i / zoom),
                              black,
                              FrameText::Right,
                              true});
      }
    }
  }
  const int m = std::max(1, options.scaleGrid[1]);
  // The vertical grid works the same in both views, centred on beamX, with labels fontHeight + 1
  // pixels above the bottom edge.
  for (int i = 0; i <= m / 2; ++i) {
    for (const int side : {1, -1}) {
      if (i == 0 && side == -1) break;
      const double x = Trunc(w / 2.0 + side * static_cast<double>(w) / m * i);
      plan.lines.push_back({{x, static_cast<double>(h)}, {x, 0}, grey, FrameLine::Dotted});
      plan.texts.push_back({{x, h - f - 1},
                            Format("%.1f nm", point.beamX + side * lateral / m * i / zoom),
                            black,
                            FrameText::Centre,
                            true});
    }
  }
  return plan;
}

EnergyLegend PlanEnergyLegend(int w, int h) {
  EnergyLegend legend;
  legend.left = w / 10;
  legend.top = static_cast<int>(h * 8 / 10);
  legend.right = static_cast<int>(w * 2.6 / 10);
  legend.bottom = static_cast<int>(h * 9.5 / 10);
  legend.fontHeight = static_cast<int>(h * 10 / 500.0);
  // One entry per level, stepping down by 0.025 of the height from 0.81 of it. Each text's top
  // sits 0.01 of the height above its line, and the level is printed in percent, so 0.5 would read
  // 50.0%.
  for (std::size_t n = 0; n < kEquiEnergyLevels.size(); ++n) {
    const double y = h * 0.25 / 10 * static_cast<double>(n) + h * 8.1 / 10;
    EnergyLegend::Entry entry;
    entry.from = {Trunc(w * 1.1 / 10), Trunc(y)};
    entry.to = {Trunc(w / 5.0), Trunc(y)};
    entry.text = {Trunc(w * 2.1 / 10),
                  Trunc(h * 0.25 / 10 * static_cast<double>(n) + h * 8.0 / 10)};
    entry.label = Format("%.1f%%", kEquiEnergyLevels[n] * 100);
    entry.colour = kEquiEnergyColours[n];
    legend.entries.push_back(entry);
  }
  return legend;
}

std::vector<std::vector<FrameLine>> PlanEquiEnergyLines(const EnergyMap& map,
                                                        const EnergyMapLayout& layout,
                                                        bool interpolated) {
  std::vector<std::vector<FrameLine>> lines;
  for (std::size_t n = 0; n < kEquiEnergyLevels.size(); ++n) {
    std::vector<FrameLine>& level = lines.emplace_back();
    // A map whose maximum is not positive (zero or NaN) still gets an empty list per level, so the
    // result always holds one list per level.
    if (!(map.maximum > 0)) continue;
    // Each threshold is its level's fraction of the map maximum. The segments come in cell units
    // and pass through At, just like the cells.
    for (const MapSegment& piece :
         TraceEquiEnergy(map, kEquiEnergyLevels[n] * map.maximum, interpolated)) {
      level.push_back({layout.At(piece.x0, piece.y0), layout.At(piece.x1, piece.y1),
                       kEquiEnergyColours[n], FrameLine::Solid});
    }
  }
  return lines;
}
