#pragma once

#include <string>

#include "display/CDisplay.h"
#include "results/DepositionMaps.h"

// The energy deposited by position as a map in grey levels: a section seen from the side (x
// across, depth down) or from above, with the sample's region boundaries, a distance grid and
// lines of equal deposited energy at fixed fractions of the maximum. The map is cut from the
// grid once, when the display is made (a tree selection or a change of the map's options).
class CDisplay_DEpos : public CDisplay {
 public:
  CDisplay_DEpos(Simulation* results, Simulation* settings, int width, int height);

  void BeginRun(QPainter* surface) override;
  void Release(QPainter* surface) override;
  /// The whole grid the map is cut from (spread by diffusion when that is on).
  void ExportData(std::ostream& out, int flags) override;
  void CopyData(QClipboard& clipboard) override;
  void ResetScale(Simulation& simulation) override;

  /// The map as the clipboard takes it: a title, then one row of cells per line.
  std::string ClipboardText() const;
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  const EnergyMap& Map() const { return map_; }

 protected:
  CDisplay_DEpos(Simulation* results, Simulation* settings, int width, int height, bool fromAbove);
  void Paint(QPainter& painter, int width, int height) override;

 private:
  bool fromAbove_;
  EnergyMap map_;
  double zoom_ = 1.0;
};

/// The map seen from above (x across, y down): one z plane, or the grid summed over depth.
class CDisplay_DEposXY : public CDisplay_DEpos {
 public:
  CDisplay_DEposXY(Simulation* results, Simulation* settings, int width, int height);
};
