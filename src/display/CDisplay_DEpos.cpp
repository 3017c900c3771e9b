/*
 * Shows the energy deposited by position as a grey map with equal-energy lines and a legend. The
 * constructor cuts an EnergyMap from the point's shown deposition grid once, choosing a side or
 * top view and one plane or a sum from the settings' energyByPosition options. Paint then lays
 * that stored map out for the current size and zoom and draws cells, frame, legend and level
 * lines. Release drops the map, ClipboardText and CopyData read the same map, and ExportData
 * writes the whole grid from the results.
 */
#include "display/CDisplay_DEpos.h"

#include <QClipboard>
#include <QPainter>

#include <cmath>
#include <cstdio>

#include "display/EnergyMapGeometry.h"
#include "results/TextExport.h"
#include "simulation/record/simul.h"

namespace {

// The map's options in the settings, in the order the options dialog keeps them.
enum MapOption { ShowCells = 0, ShowLayers, Interpolated, SumOverAxis, Projection, YPlane, ZPlane };

}  // namespace

// The public constructor always builds the side view: fromAbove is false.
CDisplay_DEpos::CDisplay_DEpos(Simulation* resultsIn, Simulation* settingsIn, int width, int height)
    : CDisplay_DEpos(resultsIn, settingsIn, width, height, false) {}

CDisplay_DEpos::CDisplay_DEpos(Simulation* resultsIn, Simulation* settingsIn, int width, int height,
                               bool fromAbove)
    : CDisplay(resultsIn, settingsIn, width, height), fromAbove_(fromAbove) {
  // Without both points nothing is cut and map_ stays empty, so ClipboardText gives an empty
  // string and the clipboard is left alone.
  if (results == nullptr || settings == nullptr) return;
  // The map follows the document's diffusion settings: the point computes its diffused grid
  // afresh when they differ from those it was last computed with.
  FollowDiffusionSettings(*results, *settings);
  // This read must follow FollowDiffusionSettings, so the grid taken is the one that matches the
  // settings as they are now.
  const std::vector<double>& grid = ShownDepositionGrid(*results);
  const auto& options = settings->energyByPosition;
  EnergyMapChoice choice;
  choice.fromAbove = fromAbove_;
  choice.sum = options[SumOverAxis] != 0;
  // The top view picks its plane from the z option and the side view from the y option, so one
  // settings block serves both displays.
  choice.plane = fromAbove_ ? options[ZPlane] : options[YPlane];
  // The maximum is computed from the same grid that is passed in, so the map and its levels are
  // measured against that grid.
  map_ = BuildEnergyMap(grid, results->deposDivisions, choice, ShownGridMaximum(*results, grid));
}

CDisplay_DEposXY::CDisplay_DEposXY(Simulation* resultsIn, Simulation* settingsIn, int width,
                                   int height)
    : CDisplay_DEpos(resultsIn, settingsIn, width, height, true) {}

void CDisplay_DEpos::BeginRun(QPainter* /*surface*/) {
  // The picture is cleared only once the point has simulated electrons; a point with none keeps
  // what it showed.
  if (results != nullptr && results->electronsSimulated > 0) ClearPicture();
}

void CDisplay_DEpos::Release(QPainter* surface) {
  // After release the map is empty: Paint then shows "No data collected" and the clipboard text is
  // empty.
  map_ = EnergyMap();
  CDisplay::Release(surface);
}

void CDisplay_DEpos::SetZoom(double zoom) {
  // Zero, negative, NaN and infinite values are ignored and the previous zoom stays; for example
  // SetZoom(0) after SetZoom(1.5) leaves 1.5.
  if (zoom > 0 && std::isfinite(zoom)) zoom_ = zoom;
}

void CDisplay_DEpos::ResetScale(Simulation& /*simulation*/) {
  // The simulation is not touched; only the zoom goes back to 1.
  zoom_ = 1.0;
}

void CDisplay_DEpos::Paint(QPainter& painter, int width, int height) {
  if (results == nullptr || settings == nullptr) return;
  const auto& options = settings->energyByPosition;
  // The layout is worked out at every paint from the size and zoom passed in, so a resize or a
  // zoom needs no new map.
  const EnergyMapLayout layout = LayOutEnergyMap(*results, map_, width, height, fromAbove_, zoom_);
  painter.save();
  // The clip leaves a one-pixel border: a 400 by 300 area clips to 398 by 298 starting at (1, 1).
  painter.setClipRect(1, 1, width - 2, height - 2);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Cells are drawn only with the ShowCells option; level lines and the legend are drawn either
  // way.
  if (options[ShowCells]) {
    for (const MapCellRect& cell : PlanMapCells(map_, layout)) {
      const QColor grey(cell.grey, cell.grey, cell.grey);
      painter.fillRect(QRect(QPoint(cell.left, cell.top), QPoint(cell.right, cell.bottom)), grey);
    }
  }
  const QFont font = DisplayFont(layout.fontHeight);
  // Region layers are added to the frame only when the ShowLayers option is set.
  PaintFramePlan(painter, PlanEnergyMapFrame(*results, layout, *settings, options[ShowLayers] != 0),
                 font, width);
  const EnergyLegend legend = PlanEnergyLegend(width, height);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(QRect(QPoint(legend.left, legend.top), QPoint(legend.right, legend.bottom)));
  painter.setBrush(Qt::NoBrush);
  const auto levels = PlanEquiEnergyLines(map_, layout, options[Interpolated] != 0);
  const QFont legendFont = DisplayFont(legend.fontHeight);
  const QFontMetrics metrics(legendFont);
  for (std::size_t n = 0; n < levels.size(); ++n) {
    // Each level n takes its colour and legend sample from legend entry n, so the legend must hold
    // at least as many entries as there are levels.
    const EnergyLegend::Entry& entry = legend.entries[n];
    const QPen pen(RgbColour(entry.colour), 1);
    painter.setPen(pen);
    for (const FrameLine& line : levels[n])
      painter.drawLine(QPointF(line.from.u, line.from.v), QPointF(line.to.u, line.to.v));
    painter.drawLine(QPointF(entry.from.u, entry.from.v), QPointF(entry.to.u, entry.to.v));
    painter.setPen(Qt::black);
    painter.setFont(legendFont);
    // drawText places text on its baseline, so the ascent is added to put the top of the label at
    // entry.text.v.
    painter.drawText(QPointF(entry.text.u, entry.text.v + metrics.ascent()),
                     QString::fromStdString(entry.label));
  }
  // Drawn last, so the message sits over the frame and legend.
  if (map_.cells.empty()) {
    // The point collected no deposition grid: the sample's frame, and a word why it is empty.
    painter.setPen(Qt::darkGray);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, "No data collected");
  }
  painter.restore();
}

void CDisplay_DEpos::ExportData(std::ostream& out, int /*flags*/) {
  if (results != nullptr) WriteDepositionText(out, *results);
}

std::string CDisplay_DEpos::ClipboardText() const {
  if (map_.cells.empty()) return "";
  std::string text = "Energy Distribution\n";
  char cell[64];
  // Rows run outer and columns inner: a map of 2 columns and 3 rows gives three lines of two
  // values, each value followed by a tab.
  for (int k = 0; k < map_.rows; ++k) {
    for (int i = 0; i < map_.columns; ++i) {
      // %f writes six decimals; each cell fits in the 64-character buffer.
      std::snprintf(cell, sizeof cell, "%f\t", map_.At(i, k));
      text += cell;
    }
    text += "\n";
  }
  return text;
}

void CDisplay_DEpos::CopyData(QClipboard& clipboard) {
  // With no map the clipboard keeps what it held.
  if (!map_.cells.empty()) clipboard.setText(QString::fromStdString(ClipboardText()));
}
