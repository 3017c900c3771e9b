#pragma once

#include <string>
#include <vector>

#include "display/TrajectoryGeometry.h"
#include "results/DepositionMaps.h"

class Simulation;
struct DisplayOptions;

// The energy-deposition map's geometry, without a window: where each cell of the map lies in
// the picture, the frame over it (region boundaries and a distance grid), the legend of the
// equi-energy lines, and the lines themselves in pixels. A section seen from the side (XZ) runs
// across the lateral range and down the depth range; one seen from above (XY) is a square of
// the lateral range. The zoom magnifies about the beam at the surface (XZ) or about the beam
// (XY), which is what the distance labels of the grid follow.

struct EnergyMapLayout {
  int width = 0, height = 0;
  bool fromAbove = false;
  double zoom = 1.0;
  double scale = 0.0;       ///< pixels per nm (width / lateral range)
  double cellWidth = 0.0;   ///< pixels of one cell across, before the zoom
  double cellHeight = 0.0;  ///< pixels of one cell down, before the zoom
  int fontHeight = 0;       ///< pixels
  /// Pixel of a position in cell units (cell (i, k) spans i … i + 1, k … k + 1), zoomed.
  Pixel At(double column, double row) const;
};

EnergyMapLayout LayOutEnergyMap(const Simulation& point, const EnergyMap& map, int width,
                                int height, bool fromAbove, double zoom);

/// A cell's rectangle, whole pixels, and its grey level.
struct MapCellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int grey = 255;
};
/// The cells of the map that are not white and lie at least partly in the picture.
std::vector<MapCellRect> PlanMapCells(const EnergyMap& map, const EnergyMapLayout& layout);

/// Region boundaries (when `layers`) and the distance grid, as the trajectory display draws its
/// frame.
FramePlan PlanEnergyMapFrame(const Simulation& point, const EnergyMapLayout& layout,
                             const DisplayOptions& options, bool layers);

/// The legend box and one entry per equi-energy level: a short line of its colour and the level
/// in percent of the maximum beside it.
struct EnergyLegend {
  int left = 0, top = 0, right = 0, bottom = 0;  ///< the box
  int fontHeight = 0;
  struct Entry {
    Pixel from, to;  ///< the line
    Pixel text;      ///< top left of the text
    std::string label;
    Rgb colour = 0;
  };
  std::vector<Entry> entries;
};
EnergyLegend PlanEnergyLegend(int width, int height);

/// The equi-energy lines of the map in pixels, one list per level of kEquiEnergyLevels.
std::vector<std::vector<FrameLine>> PlanEquiEnergyLines(const EnergyMap& map,
                                                        const EnergyMapLayout& layout,
                                                        bool interpolated);
