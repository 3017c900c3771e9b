#pragma once

#include "display/CDisplay.h"
#include "display/TrajectoryGeometry.h"

// The simulated electrons of one point as polylines over a frame with the sample's region
// boundaries and a distance grid: drawn electron by electron while the point runs, and in full
// from the kept trajectories afterwards.
class CDisplay_Trajectories : public CDisplay {
 public:
  CDisplay_Trajectories(Simulation* results, Simulation* settings, int width, int height);

  void BeginRun(QPainter* surface) override;
  int AddTrajectory(QPainter* surface, const Trajectory& trajectory) override;
  void Render(QPainter* surface, bool ownSurface) override;
  void ExportData(std::ostream& out, int flags) override;
  void CopyData(QClipboard& clipboard) override;
  void ResetScale(Simulation& simulation) override;

  /// The view of the results' point as drawn now (its scales, projection and camera).
  TrajectoryView View() const;

 private:
  /// The scales from the extents and the perspective's camera, as a run starts.
  void RunScale();
  /// Places the perspective's camera for the point's extents and scales.
  void FitCamera(Simulation& simulation);
  void PaintFrame(QPainter& painter);
  void PaintTrajectory(QPainter& painter, const Trajectory& trajectory);
};
