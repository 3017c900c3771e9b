#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/CDisplay.h"
#include "display/SeriesGeometry.h"

class OptionsGraph;

// The profiles that are not histograms, drawn as data series: X-ray generation by depth
// (φ(ρz)) and by radius for one line, for the three lines of an element and for every element;
// cathodoluminescence by depth and by radius; and, for line scans, the backscattering
// coefficient and the X-ray intensities by beam position. Each display gathers its data when
// it is made and keeps its own visible range, which it shares with the other profile displays
// through the settings.
class CDisplay_Series : public CDisplay {
 public:
  CDisplay_Series(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                  int height);

  void BeginRun(QPainter* surface) override;
  void CopyData(QClipboard& clipboard) override;
  /// All the data: indices 0 … count, y from 0 to the largest value shown.
  void ResetScale(Simulation& simulation) override;

  /// What Copy Data puts on the clipboard (empty: nothing).
  virtual std::string ClipboardText() = 0;
  /// The visible range, and what the scale dialog ties indices and x values with.
  ProfileScale Scale() const { return scale_; }
  virtual double Extent() const = 0;
  virtual int Count() const = 0;
  /// x of index 0 (the first beam position of a line scan, else 0).
  virtual double Origin() const { return 0.0; }
  /// A range the user confirmed: shown from now on and shared through the settings.
  virtual void SetScale(const ProfileScale& scale);

  /// Paints the display into a rectangle of any surface.
  virtual void PaintIn(QPainter& painter, const QRectF& area) = 0;

 protected:
  void Paint(QPainter& painter, int width, int height) override;
  /// The scale that shows all the data.
  virtual ProfileScale DataScale() const = 0;
  /// The settings' shared range, taken when the display is made.
  void TakeSharedScale();
  const OptionsGraph& Options() const;

  OptionsGraph* options_;
  ProfileScale scale_;
};

/// One X-ray line of the selected element (0 K, 1 LIII, 2 MV), generated and absorbed, by depth
/// with the mass depth along the top, or by radius.
class CDisplay_XRay : public CDisplay_Series {
 public:
  CDisplay_XRay(Simulation* results, Simulation* settings, OptionsGraph* options, int line,
                int width, int height, const std::string& symbol = "");
  void BeginRun(QPainter* surface) override;
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void PaintIn(QPainter& painter, const QRectF& area) override;
  /// Whether the line was generated at all.
  bool Present() const { return profile_.generatedTotal != 0; }
  const XRayLineProfile& Profile() const { return profile_; }

 protected:
  CDisplay_XRay(Simulation* results, Simulation* settings, OptionsGraph* options, int line,
                int width, int height, const std::string& symbol, bool radial);
  ProfileScale DataScale() const override;

 private:
  XRayLineProfile profile_;
  bool radial_;
};

/// One line's X-ray generation by distance from the beam.
class CDisplay_XRayRadial : public CDisplay_XRay {
 public:
  CDisplay_XRayRadial(Simulation* results, Simulation* settings, OptionsGraph* options, int line,
                      int width, int height, const std::string& symbol = "");
};

/// The three lines of the selected element stacked, each line that was generated at its share
/// of the height.
class CDisplay_XRay_Full : public CDisplay_Series {
 public:
  CDisplay_XRay_Full(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                     int height);
  void BeginRun(QPainter* surface) override;
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void SetScale(const ProfileScale& scale) override;
  void PaintIn(QPainter& painter, const QRectF& area) override;
  /// The lines drawn, top to bottom.
  std::vector<int> DrawnLines() const;

 protected:
  CDisplay_XRay_Full(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                     int height, bool radial);
  ProfileScale DataScale() const override;

 private:
  bool radial_;
  std::string symbol_;
  std::array<std::unique_ptr<CDisplay_XRay>, 3> lines_;
};

class CDisplay_XRayRadial_Full : public CDisplay_XRay_Full {
 public:
  CDisplay_XRayRadial_Full(Simulation* results, Simulation* settings, OptionsGraph* options,
                           int width, int height);
};

/// Every element of the sample in a square grid of small graphs: the absorbed intensity of each
/// line that reaches the detector.
class CDisplay_XRayAll : public CDisplay_Series {
 public:
  CDisplay_XRayAll(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                   int height);
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void SetScale(const ProfileScale& scale) override;
  /// Each element's graph on its own height again.
  void ResetScale(Simulation& simulation) override;
  void PaintIn(QPainter& painter, const QRectF& area) override;
  const std::vector<std::string>& Symbols() const { return symbols_; }

 protected:
  CDisplay_XRayAll(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                   int height, bool radial);
  ProfileScale DataScale() const override;

 private:
  bool radial_;
  bool userScale_ = false;  ///< a confirmed range applies to every element's graph
  std::vector<std::string> symbols_;
  std::vector<std::array<XRayLineProfile, 3>> profiles_;
};

class CDisplay_XRayRadialAll : public CDisplay_XRayAll {
 public:
  CDisplay_XRayRadialAll(Simulation* results, Simulation* settings, OptionsGraph* options,
                         int width, int height);
};

/// Cathodoluminescence by depth: the deposited energy of each depth layer in percent of the
/// whole, from the grid spread by diffusion (red) and from the grid itself (blue).
class CDisplay_CLZ : public CDisplay_Series {
 public:
  CDisplay_CLZ(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
               int height);
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void PaintIn(QPainter& painter, const QRectF& area) override;

 protected:
  ProfileScale DataScale() const override;

 private:
  std::string Text(bool copy);
  std::array<DataSeries, 2> series_;
};

/// Cathodoluminescence by distance from the beam, per area of each ring, in percent.
class CDisplay_CLR : public CDisplay_Series {
 public:
  CDisplay_CLR(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
               int height);
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void PaintIn(QPainter& painter, const QRectF& area) override;

 protected:
  ProfileScale DataScale() const override;

 private:
  DataSeries series_;
};

/// The backscattering coefficient by beam position along a line scan (and the detected one
/// when the sensor is on).
class CDisplay_BECoeff : public CDisplay_Series {
 public:
  CDisplay_BECoeff(Simulation* results, Simulation* settings, OptionsGraph* options, int width,
                   int height);
  double Origin() const override { return series_.xOrigin; }
  void BeginRun(QPainter* surface) override;
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void PaintIn(QPainter& painter, const QRectF& area) override;

 protected:
  ProfileScale DataScale() const override;

 private:
  DataSeries series_, sensor_;
};

/// The selected element's K, LIII and MV intensities by beam position along a line scan.
class CDisplay_XRay_Intensity : public CDisplay_Series {
 public:
  CDisplay_XRay_Intensity(Simulation* results, Simulation* settings, OptionsGraph* options,
                          int width, int height);
  double Origin() const override { return series_[0].xOrigin; }
  void ExportData(std::ostream& out, int flags) override;
  std::string ClipboardText() override;
  double Extent() const override;
  int Count() const override;
  void PaintIn(QPainter& painter, const QRectF& area) override;

 protected:
  ProfileScale DataScale() const override;

 private:
  std::string symbol_;
  std::array<DataSeries, 3> series_;
};
