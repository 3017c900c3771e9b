#pragma once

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

struct GraphPlan {
  std::vector<GraphText> texts;
  std::vector<GraphLine> axes;       ///< black
  std::vector<GraphLine> ticks;      ///< black
  int graphType = 1;                 ///< as drawn (a Bar graph too dense is drawn as lines)
  std::vector<Pixel> line;           ///< Continuous Line: the polyline
  std::vector<GraphBar> bars;        ///< Bar: filled in the data colour, outlined black
  std::vector<GraphLine> verticals;  ///< Vertical Lines
  std::vector<Pixel> points;         ///< Points
};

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
