#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/TrajectoryGeometry.h"

class Distribution;
class OptionsGraph;

// A histogram's graph without a window: title, axis labels, axes, ticks with their labels, and
// the data as a line, bars, vertical lines or points, in pixels of a rectangle. The painter only
// draws these.

struct GraphText {
  Pixel at;
  std::string text;
  enum Align { Left, Right, Centre } align = Left;
  bool top = true;      ///< `at` is the top of the text (else its baseline)
  bool upward = false;  ///< rotated to read upwards, centred on `at`
  int fontHeight = 0;   ///< pixels
};

struct GraphLine {
  Pixel from;
  Pixel to;
};

struct GraphBar {
  double left = 0, top = 0, right = 0, bottom = 0;
};

/// The rectangle left for the data inside the frame.
struct PlotArea {
  double x = 0, y = 0, width = 0, height = 0;
};

struct GraphPlan {
  PlotArea plot;  ///< inside the axes
  std::vector<GraphText> texts;
  std::vector<GraphLine> axes;       ///< black
  std::vector<GraphLine> ticks;      ///< black
  int graphType = 1;                 ///< as drawn (a Bar graph too dense is drawn as lines)
  std::vector<Pixel> line;           ///< Continuous Line: the polyline
  std::vector<GraphBar> bars;        ///< Bar: filled in the data colour, outlined black
  std::vector<GraphLine> verticals;  ///< Vertical Lines
  std::vector<Pixel> points;         ///< Points
};

/// What the frame of a graph shows: the options' flags and tick counts, and the texts.
struct AxesLook {
  int showScales = 1, showAxisLabels = 1, showTitle = 1, showTabs = 1;
  int tabsX = 5, tabsY = 5;
  std::string title, xLabel, yLabel;
  int topAxisSpace = 0;     ///< pixels kept between the title and the plot for a second x axis
  bool thinLabels = false;  ///< leave out x labels that would run into the one before
};

/// Width in pixels that a label of `characters` characters takes at a font height (bold digits
/// are about 0.7 of the height wide).
inline double LabelWidth(std::size_t characters, int fontHeight) {
  return 0.7 * fontHeight * static_cast<double>(characters);
}
/// Title, axis labels, axes and ticks of a graph in the rectangle (x, y, width, height):
/// `yTick(j)` labels tick j of tabsY + 1 from the bottom, `xTick(j)` tick j of tabsX + 1 from
/// the left (no label when it gives none). Returns the plot area inside the axes.
PlotArea PlanAxes(GraphPlan& plan, double x, double y, double width, double height,
                  const AxesLook& look, const std::function<std::string(int)>& yTick,
                  const std::function<std::optional<std::string>(int)>& xTick);

/// The graph of `histogram` in the rectangle (x, y, width, height). A Bar graph with fewer than
/// two pixels per bin switches the options to Vertical Lines for good.
GraphPlan PlanGraph(double x, double y, double width, double height, OptionsGraph& options,
                    Distribution& histogram);

/// Binds the options to a histogram: all its bins, its positions and its value range.
void ResetGraphScale(OptionsGraph& options, Distribution& histogram);

/// "%*.*G" with width 1 and the given precision.
std::string TickLabel(double value, int precision);

/// The grid of the all-graphs display for `cells` graphs: columns and rows.
struct GraphGrid {
  int columns = 1;
  int rows = 1;
};
GraphGrid GridForCells(int cells);
