#pragma once

#include <memory>

#include "display/CDisplay.h"

class Distribution;
class OptionsGraph;
struct GraphPlan;

// One histogram as a graph: title, axis labels, ticks and the data in one of four graph types,
// with the range and look held in the shared graph options.
class CDisplay_Graph : public CDisplay {
 public:
  /// The histogram of graph code `code` of the results point (looked up afresh at each use, so
  /// that the display never keeps a pointer into a point the run has since discarded); a
  /// histogram not collected says so.
  CDisplay_Graph(Simulation* results, Simulation* settings, OptionsGraph* options, int code,
                 int width, int height);
  ~CDisplay_Graph() override;

  void Render(QPainter* surface, bool ownSurface) override;
  void ExportData(std::ostream& out, int flags) override;
  void CopyData(QClipboard& clipboard) override;
  void ResetScale(Simulation& simulation) override;

  /// The text Copy Data puts on the clipboard.
  std::string ClipboardText();
  /// The histogram shown, or null.
  Distribution* Histogram();
  /// Paints the graph of `histogram` into the rectangle with `options`.
  static void PaintGraph(QPainter& painter, QRectF area, OptionsGraph& options,
                         Distribution* histogram);

 private:
  OptionsGraph* options_;
  int code_;
  std::unique_ptr<Distribution> made_;  ///< the collision counts as a histogram
};

// One graph per collected histogram, tiled in a grid.
class CDisplay_GraphAll : public CDisplay {
 public:
  CDisplay_GraphAll(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                    int height);
  void Render(QPainter* surface, bool ownSurface) override;

 private:
  OptionsGraph* options_;
};

/// Draws a graph's plan: its axes, ticks and texts (when `withFrame`) and its data in `colour`,
/// texts kept right of the left edge of `area`.
void PaintGraphPlan(QPainter& painter, const GraphPlan& plan, const QColor& colour,
                    const QRectF& area, bool withFrame);

/// The histogram a graph code shows for `point` (null when not collected); the collision counts
/// (code 16) are made into a histogram held by `made`.
Distribution* HistogramForCode(int code, Simulation& point, std::unique_ptr<Distribution>& made);
