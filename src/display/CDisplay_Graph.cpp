/*
 * Draws histograms as graphs, either one per display or tiled for all enabled distributions.
 * HistogramForCode maps a graph code to the point's stored histogram, or builds one from the
 * collision counts into a caller's unique_ptr; CDisplay_Graph calls it afresh through Histogram()
 * at each use. PaintGraph turns a histogram and the shared OptionsGraph into a GraphPlan, and
 * PaintGraphPlan draws that plan's axes, ticks, data and texts. CDisplay_GraphAll chooses codes
 * from the enabled distribution settings and renders a short-lived CDisplay_Graph for each into
 * its grid cell.
 */
#include "display/CDisplay_Graph.h"

#include <QClipboard>
#include <QPainter>

#include <cstdio>

#include "display/GraphGeometry.h"
#include "display/OptionsGraph.h"
#include "display/SectionTree.h"
#include "results/Distribution.h"
#include "simulation/record/simul.h"

Distribution* HistogramForCode(int code, Simulation& point, std::unique_ptr<Distribution>& made) {
  // Collision counts are held as plain counts, so a Distribution is built from them at every call;
  // assigning to made destroys the one built before, and a pointer from an earlier call is then no
  // longer valid.
  if (code == CollisionsCode) {
    if (point.collisionCounts.empty()) return nullptr;
    const int bins = static_cast<int>(point.collisionCounts.size());
    // One bin per stored count, over the range 0 to collisionScale.
    made = std::make_unique<Distribution>(bins, 0.0, point.collisionScale, false,
                                          "Number of Collisions of BE", "Number of Collisions",
                                          "Backscattered Electrons");
    made->values = point.collisionCounts;
    // Statistics are recomputed after the values are copied in, so they match the new values.
    made->UpdateStatistics();
    return made.get();
  }
  const int slot = HistogramSlotOfCode(code);
  // Codes without a slot give null, which the graph shows as "No data collected".
  if (slot < 0) return nullptr;
  return point.Histogram(static_cast<HistogramSlot>(slot)).get();
}

CDisplay_Graph::CDisplay_Graph(Simulation* resultsIn, Simulation* settingsIn, OptionsGraph* options,
                               int code, int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height), options_(options), code_(code) {
  // The shared options' range is reset to the histogram only when one exists; otherwise the
  // options keep their range.
  if (options_ != nullptr && Histogram() != nullptr) ResetGraphScale(*options_, *Histogram());
}

Distribution* CDisplay_Graph::Histogram() {
  return results != nullptr ? HistogramForCode(code_, *results, made_) : nullptr;
}

CDisplay_Graph::~CDisplay_Graph() = default;

void CDisplay_Graph::PaintGraph(QPainter& painter, QRectF area, OptionsGraph& options,
                                Distribution* histogram) {
  if (histogram == nullptr) {
    painter.setPen(Qt::darkGray);
    // The font follows the area's height: an area 500 high gets a 14-pixel font, one 250 high a
    // 7-pixel font.
    painter.setFont(DisplayFont(static_cast<int>(area.height() * 14 / 500.0)));
    painter.drawText(area, Qt::AlignCenter, "No data collected");
    return;
  }
  const GraphPlan plan =
      PlanGraph(area.x(), area.y(), area.width(), area.height(), options, *histogram);
  PaintGraphPlan(painter, plan, RgbColour(options.colour), area, true);
}

void PaintGraphPlan(QPainter& painter, const GraphPlan& plan, const QColor& colour,
                    const QRectF& area, bool withFrame) {
  painter.save();
  // Axes, ticks, bars and verticals are drawn without antialiasing; only the continuous line turns
  // it on.
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (withFrame) {
    painter.setPen(QPen(Qt::black, 1));
    for (const GraphLine& line : plan.axes)
      painter.drawLine(QPointF(line.from.u, line.from.v), QPointF(line.to.u, line.to.v));
    for (const GraphLine& line : plan.ticks)
      painter.drawLine(QPointF(line.from.u, line.from.v), QPointF(line.to.u, line.to.v));
  }
  switch (plan.graphType) {
    case ContinuousLine: {
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(colour, 1));
      QPolygonF polyline;
      for (const Pixel& p : plan.line) polyline << QPointF(p.u, p.v);
      painter.drawPolyline(polyline);
      // The plan's points are drawn over the polyline in the same pen.
      for (const Pixel& p : plan.points) painter.drawPoint(QPointF(p.u, p.v));
      break;
    }
    case BarGraph:
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(colour);
      for (const GraphBar& bar : plan.bars)
        painter.drawRect(QRectF(bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top));
      painter.setBrush(Qt::NoBrush);
      break;
    case VerticalLines:
      painter.setPen(QPen(colour, 1));
      for (const GraphLine& line : plan.verticals)
        painter.drawLine(QPointF(line.from.u, line.from.v), QPointF(line.to.u, line.to.v));
      break;
    default:
      painter.setPen(QPen(colour, 1));
      for (const Pixel& p : plan.points) painter.drawPoint(QPointF(p.u, p.v));
      break;
  }
  // Without a frame only the data is drawn, so a series laid over another adds no second set of
  // texts.
  if (!withFrame) {
    painter.restore();
    return;
  }
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Qt::black);
  for (const GraphText& text : plan.texts) {
    const QFont font = DisplayFont(text.fontHeight);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString label = QString::fromStdString(text.text);
    const double width = metrics.horizontalAdvance(label);
    if (text.upward) {
      painter.save();
      painter.translate(text.at.u, text.at.v);
      // Rotated a quarter turn so the text reads upward; the offsets centre it on text.at, half
      // the width across and half the ascent down.
      painter.rotate(-90);
      painter.drawText(QPointF(-width / 2, metrics.ascent() / 2.0), label);
      painter.restore();
      continue;
    }
    double left = text.at.u;
    if (text.align == GraphText::Right) left -= width;
    if (text.align == GraphText::Centre) left -= width / 2;
    // Kept inside the area: a label at either end of an axis is not cut.
    left = std::max(std::min(left, area.right() - width - 1), area.left() + 1);
    // A top-anchored text has text.at.v as its top, so the ascent is added to reach the baseline;
    // otherwise text.at.v is the baseline.
    const double baseline = text.top ? text.at.v + metrics.ascent() : text.at.v;
    painter.drawText(QPointF(left, baseline), label);
  }
  painter.restore();
}

void CDisplay_Graph::Render(QPainter* surface, bool ownSurface) {
  if (options_ == nullptr) return;
  // On its own surface the graph is framed and painted at once; otherwise it is painted into
  // picture_.
  if (ownSurface && surface != nullptr) {
    Frame(*surface, width_, height_);
    PaintGraph(*surface, QRectF(0, 0, width_, height_), *options_, Histogram());
    return;
  }
  // The picture is cleared first so a previous graph does not show through.
  ClearPicture();
  QPainter painter(&picture_);
  PaintGraph(painter, QRectF(0, 0, width_, height_), *options_, Histogram());
}

void CDisplay_Graph::ExportData(std::ostream& out, int /*flags*/) {
  if (Distribution* histogram = Histogram()) histogram->WriteText(out);
}

std::string CDisplay_Graph::ClipboardText() {
  const Distribution* histogram = Histogram();
  if (histogram == nullptr) return "";
  std::string text = histogram->title + "\n" + histogram->xLabel + "\t" + histogram->yLabel + "\n";
  const bool stored = histogram->explicitPositions != 0;
  for (int i = 0; i < histogram->BinCount(); ++i) {
    // Stored positions are used only when the histogram says so and the index is within them;
    // otherwise the bin's own value is used.
    const double position = stored && i < static_cast<int>(histogram->positions.size())
                                ? histogram->positions[static_cast<std::size_t>(i)]
                                : histogram->ValueOfBin(i);
    char line[96];
    std::snprintf(line, sizeof line, "%f\t%f\n", position,
                  histogram->values[static_cast<std::size_t>(i)]);
    text += line;
  }
  return text;
}

void CDisplay_Graph::CopyData(QClipboard& clipboard) {
  // A point without this histogram leaves the clipboard unchanged.
  if (Histogram() != nullptr) clipboard.setText(QString::fromStdString(ClipboardText()));
}

void CDisplay_Graph::ResetScale(Simulation& /*simulation*/) {
  // Same reset as in the constructor, done again on request.
  if (options_ != nullptr && Histogram() != nullptr) ResetGraphScale(*options_, *Histogram());
}

CDisplay_GraphAll::CDisplay_GraphAll(Simulation* resultsIn, Simulation* settingsIn,
                                     OptionsGraph* options, int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height), options_(options) {}

void CDisplay_GraphAll::Render(QPainter* surface, bool ownSurface) {
  // Settings are needed to choose which graphs exist; without them nothing is drawn.
  if (options_ == nullptr || settings == nullptr) return;
  const auto enabled = [this](DistributionKind kind) {
    return settings->distributionSettings[kind].enabled != 0;
  };
  const bool sensor = settings->useSensor != 0;
  std::vector<int> codes;
  // Maximum depth gives two graphs: all electrons and the backscattered ones.
  if (enabled(MaxDepthKind)) codes.insert(codes.end(), {MaxDepthCode, MaxDepthBackscatteredCode});
  if (enabled(BackscatteredEnergyKind)) codes.push_back(BackscatteredEnergyCode);
  if (enabled(TransmittedEnergyKind)) codes.push_back(TransmittedEnergyCode);
  if (enabled(SurfaceRadiusKind))
    codes.insert(codes.end(), {SurfaceRadiusCode, SurfaceRadiusEnergyCode});
  if (enabled(BackscatteredAngleKind)) {
    codes.push_back(BackscatteredAngleCode);
    // The detected angle graph is added only when the sensor is in use.
    if (sensor) codes.push_back(DetectedBackscatteredAngleCode);
  }
  // The grid is sized for the number of chosen graphs.
  const GraphGrid grid = GridForCells(static_cast<int>(codes.size()));
  const auto paint = [&](QPainter& painter) {
    Frame(painter, width_, height_);
    if (results == nullptr) return;
    // Cell sizes are whole pixels: 800 wide in 3 columns gives 266.
    const int cellWidth = width_ / grid.columns;
    const int cellHeight = height_ / grid.rows;
    int cell = 0;
    for (int code : codes) {
      const int column = cell % grid.columns;
      const int row = cell / grid.columns;
      // Codes beyond the grid's last row are not drawn.
      if (row >= grid.rows) break;
      // Each graph lives for one cell: it is scaled, rendered into its own picture, drawn and
      // released before the next.
      CDisplay_Graph graph(results, settings, options_, code, cellWidth, cellHeight);
      graph.ResetScale(*results);
      graph.Render(nullptr, false);
      // The cell origin is computed from the full width, so rounding does not add up: column 2 of
      // 3 in 800 pixels starts at 533.
      graph.Draw(painter, width_ * column / grid.columns, height_ * row / grid.rows);
      graph.Release(nullptr);
      ++cell;
    }
  };
  if (ownSurface && surface != nullptr) {
    paint(*surface);
    return;
  }
  // Without a picture there is nothing to paint into.
  if (picture_.isNull()) return;
  QPainter painter(&picture_);
  paint(painter);
}
