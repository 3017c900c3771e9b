/*
 * Draws the electron trajectories of one point over a frame, one electron at a time during a run
 * or all retained ones at once. View builds a TrajectoryView from the scale factors and camera
 * stored on the results point and the projection in the settings. ResetScale and FitCamera write
 * new scales and camera back into a Simulation, so any View read afterwards follows them.
 * AddTrajectory asks OnElectronAdded what each new electron calls for: a fresh frame after
 * rescaling, a drawn path in picture_, or nothing.
 */
#include "display/CDisplay_Trajectories.h"

#include <QClipboard>
#include <QPainter>

#include <sstream>

#include "results/TextExport.h"
#include "simulation/record/simul.h"

CDisplay_Trajectories::CDisplay_Trajectories(Simulation* resultsIn, Simulation* settingsIn,
                                             int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height) {}

TrajectoryView CDisplay_Trajectories::View() const {
  TrajectoryScale scale;
  Camera camera;
  if (results != nullptr) {
    // Without results the default scale and camera are used; without settings the XZ projection
    // is.
    scale = {results->displayScaleFactors[0], results->displayScaleFactors[1],
             results->displayScaleFactors[2]};
    camera.offsets = results->cameraOffsets;
    camera.angles = results->cameraAngles;
    camera.distance = results->perspectiveDistance;
  }
  const int projection = settings != nullptr ? settings->trajectoryProjection : ProjectXZ;
  return TrajectoryView(projection, scale, camera, width_, height_);
}

void CDisplay_Trajectories::ResetScale(Simulation& simulation) {
  const TrajectoryScale scale = ScaleFromExtents(simulation, width_, height_);
  simulation.displayScaleFactors = {scale.x, scale.y, scale.z};
  // The camera is refitted here only for the 3D projection; the other projections need scales
  // alone.
  if (settings != nullptr && settings->trajectoryProjection == Project3D) FitCamera(simulation);
}

void CDisplay_Trajectories::FitCamera(Simulation& simulation) {
  const TrajectoryScale scale = {simulation.displayScaleFactors[0],
                                 simulation.displayScaleFactors[1],
                                 simulation.displayScaleFactors[2]};
  // The camera already stored is the starting point, fitted with the scales just written.
  const Camera camera = RunCamera(
      simulation,
      Camera{simulation.cameraOffsets, simulation.cameraAngles, simulation.perspectiveDistance},
      scale);
  simulation.cameraOffsets = camera.offsets;
  simulation.cameraAngles = camera.angles;
  simulation.perspectiveDistance = camera.distance;
}

void CDisplay_Trajectories::RunScale() {
  if (results == nullptr) return;
  // Scales first, so the camera is fitted to the new ones; the camera is fitted whatever the
  // projection.
  ResetScale(*results);
  FitCamera(*results);
}

void CDisplay_Trajectories::PaintFrame(QPainter& painter) {
  Frame(painter, width_, height_);
  // Before the first electron, or without settings, only the bare frame is drawn.
  if (results == nullptr || results->electronsSimulated == 0 || settings == nullptr) return;
  const FramePlan plan = PlanFrame(*results, View(), *settings);
  QFont font = painter.font();
  // The plan's font height is taken, but never below 6 pixels.
  font.setPixelSize(std::max(6, plan.fontHeight));
  PaintFramePlan(painter, plan, font, width_);
}

void CDisplay_Trajectories::PaintTrajectory(QPainter& painter, const Trajectory& trajectory) {
  if (settings == nullptr) return;
  const TrajectoryPath path =
      PlanTrajectory(trajectory, View(), *settings, settings->minimumEnergy);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Each step runs from the end of the previous one, starting at the path's start.
  QPointF last(path.start.u, path.start.v);
  for (const TrajectoryStep& step : path.steps) {
    const QPointF to(step.to.u, step.to.v);
    const QPen pen(RgbColour(step.colour), step.penWidth);
    painter.setPen(pen);
    if (step.mark) {
      painter.setBrush(Qt::white);
      // Marks are white-filled circles in the step's pen.
      painter.drawEllipse(to, step.markRadius, step.markRadius);
      painter.setBrush(Qt::NoBrush);
    }
    if (step.line) painter.drawLine(last, to);
    last = to;
  }
}

void CDisplay_Trajectories::BeginRun(QPainter* /*surface*/) {
  // Before the point's first electron there is nothing to frame: the picture stays as it was.
  if (results == nullptr || results->electronsSimulated == 0 || picture_.isNull()) return;
  QPainter painter(&picture_);
  PaintFrame(painter);
}

int CDisplay_Trajectories::AddTrajectory(QPainter* surface, const Trajectory& trajectory) {
  if (results == nullptr || settings == nullptr || picture_.isNull()) return 0;
  // Returns 1 when the picture was changed and 0 when not.
  switch (OnElectronAdded(results->electronsSimulated, *settings, results->retentionStride)) {
    case AddAction::Nothing:
      return 0;
    case AddAction::StartFrame:
      // Rescaling comes before BeginRun so the new frame is drawn with the new scales.
      RunScale();
      BeginRun(surface);
      return 1;
    case AddAction::Draw: {
      QPainter painter(&picture_);
      PaintTrajectory(painter, trajectory);
      return 1;
    }
  }
  return 0;
}

void CDisplay_Trajectories::Render(QPainter* surface, bool ownSurface) {
  // With retention set to none nothing is kept to draw, so the picture is left as it is.
  if (settings != nullptr && settings->trajectoryRetention == 0) return;  // none kept
  const auto paint = [this](QPainter& painter) {
    PaintFrame(painter);
    if (results == nullptr) return;
    for (Trajectory& trajectory : results->trajectories) {
      // Only trajectories marked as retained are drawn.
      if (trajectory.retained == 1) PaintTrajectory(painter, trajectory);
    }
  };
  if (ownSurface && surface != nullptr) {
    // Drawing on its own surface rescales the results first; drawing into the picture keeps the
    // current scales.
    RunScale();
    paint(*surface);
    return;
  }
  if (picture_.isNull()) return;
  QPainter painter(&picture_);
  paint(painter);
}

void CDisplay_Trajectories::ExportData(std::ostream& out, int /*flags*/) {
  if (results != nullptr) WriteTrajectoriesText(out, *results);
}

void CDisplay_Trajectories::CopyData(QClipboard& clipboard) {
  if (results == nullptr) return;
  std::ostringstream text;
  WriteTrajectoriesText(text, *results);
  clipboard.setText(QString::fromStdString(text.str()));
}
