#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/GraphGeometry.h"
#include "results/TextExport.h"
#include "simulation/record/SettingsBlocks.h"

class OptionsGraph;
class Simulation;

// The profiles that are not histograms (X-ray generation by depth and by radius,
// cathodoluminescence by depth and radius, results by line-scan position) as data series: a
// run of values at evenly spaced x, drawn by one painter in a continuous line, bars, vertical
// lines or points, inside the same frame as the histograms' graphs. Everything here is plain:
// the Qt displays only draw the plans.

/// Graph type that draws the frame without data.
inline constexpr int kNoDataGraph = 4;

using ProfileScale = DisplayOptions::ProfileScale;

struct DataSeries {
  std::vector<double> values;
  /// x of index i: xOrigin + i / n × xExtent (n the number of values).
  double xExtent = 0.0;
  double xOrigin = 0.0;
  std::string xLabel, yLabel, title;
  std::uint32_t colour = 0xFF0000;  ///< 0x00RRGGBB
  int graphType = 0;                ///< GraphType, or kNoDataGraph
  int showScales = 1, showAxisLabels = 1, showTitle = 1, showTabs = 1;
  int tabsX = 5, tabsY = 5;
  int topAxisSpace = 0;  ///< pixels above the plot for a second x axis
  double xMinimum = 0.0, xMaximum = 0.0, yMinimum = 0.0, yMaximum = 0.0;
  int first = 0;  ///< indices drawn: first ≤ i < end
  int end = 0;

  int Count() const { return static_cast<int>(values.size()); }
  double XOf(double index) const;
  /// The largest value at the indices drawn (0 for none).
  double LargestShown() const;
  /// Takes the graph options' flags and tick counts.
  void TakeLook(const OptionsGraph& options);
  void SetScale(const ProfileScale& scale);
  ProfileScale Scale() const;
};

/// The scale that shows all of `count` values over `extent`: indices 0 … count, y from 0 to
/// `largest` (1 when that is below 1e-5, so that an empty profile still has an axis).
ProfileScale FullScale(int count, double extent, double largest);

/// The plan of a series in the rectangle (x, y, width, height), drawn as `graphType`. The frame
/// is the graph's (see PlanAxes) with labels of precision 2 at every tick; the x range shown
/// follows the series' indices. A Bar graph with fewer than two pixels per value is drawn as
/// vertical lines; bars and vertical lines skip zero values.
GraphPlan PlanSeries(double x, double y, double width, double height, DataSeries& series,
                     int graphType);

/// The mass depth at the x ticks of a depth profile's plan, as a second axis along the top of
/// its plot (the series drawn with `topAxisSpace` kept for it), with its caption at the left.
void PlanMassDepthAxis(GraphPlan& plan, const DataSeries& series, const Simulation& point);

/// Side of the square grid of cells for `cells` graphs: the integer part of the square root,
/// plus one when the root is not whole (at least 1).
int SquareGridSide(int cells);

// Profiles built from a point's results.

/// Line names of the K, LIII and MV lines, and their colours in the all-elements displays.
inline constexpr std::array<const char*, 3> kLineNames = {"K", "LIII", "MV"};
inline constexpr std::array<std::uint32_t, 3> kLineColours = {0x0000FF, 0x00FF00, 0xFF0000};

/// One X-ray line of an element summed over every region that holds it: the generated and the
/// emitted (absorbed) distribution by depth or radius, their totals, and whether the point
/// holds the element's arrays.
struct XRayLineProfile {
  DataSeries generated, emitted;
  double generatedTotal = 0.0, emittedTotal = 0.0;
  bool found = false;
};
XRayLineProfile MakeXRayLineProfile(const Simulation& point, const std::string& symbol, int line,
                                    bool radial);

/// Cathodoluminescence by depth: [0] from the shown grid (diffused when enabled), [1] from the
/// deposition grid itself. Empty values without a grid.
std::array<DataSeries, 2> MakeCLByDepth(Simulation& point);
/// Cathodoluminescence by radius from the shown grid.
DataSeries MakeCLByRadius(Simulation& point);

/// The backscattering coefficient by line-scan position held by a scan's first point; with
/// `sensor`, the sensor-weighted coefficients instead (empty when there are none).
DataSeries MakeBeByPosition(const Simulation& holder, bool sensor);
/// An element's K, LIII and MV intensities by line-scan position (empty without them).
std::array<DataSeries, 3> MakeXRayIntensity(const Simulation& holder, const std::string& symbol);

// Text of the profiles (Export Data in the stream's formatting, Copy Data as "%f").

/// One X-ray line: title, the labels, then x, generated and emitted per slice or ring.
std::string XRayLineText(const XRayLineProfile& profile, bool copy);
/// A series as its title, its labels, and x and the value per index.
std::string SeriesText(const DataSeries& series, bool copy);
/// The backscattering coefficient by position as the clipboard takes it.
std::string BeByPositionCopy(const Simulation& holder);
/// An element's intensities by position as the clipboard takes them.
std::string XRayIntensityCopy(const Simulation& holder, const std::string& symbol);
