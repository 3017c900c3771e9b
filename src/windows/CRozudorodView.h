#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "simulation/run/RunObserver.h"

class CDisplay;
class CRozudorodDoc;
class QPainter;
class QPrinter;
class Prompter;
class Trajectory;
class ResizeTracker;

// The main view: the right-hand pane that shows exactly one display, rebuilds it when the
// document asks, keeps it fitted to the pane, and carries out the commands on the picture and
// its data. It owns the timer that drives a run: each timeout is one tick of the run driver,
// so the window stays live between ticks.
class CRozudorodView : public QWidget {
  Q_OBJECT
 public:
  CRozudorodView(CRozudorodDoc& document, Prompter& prompter, QWidget* parent = nullptr);
  ~CRozudorodView() override;

  /// An update of the document's views with `hints`.
  void OnUpdate(ViewUpdate hints);
  /// A command on the picture or its data (copy, export, print, scales, display options).
  void OnCommand(int id);

  void StartTimer();
  void StopTimer();
  bool TimerRunning() const { return timer_.isActive(); }

  // The run's drawing.
  void BeginRunDisplay();
  void AddTrajectory(const Trajectory& trajectory, bool shown);
  void RenderDisplay();
  /// The document is about to discard its Simulations: the display must not read them.
  void ForgetDisplayResults();

  CDisplay* Display() const { return display_.get(); }
  /// The pane as shown, as an image.
  QImage Capture();
  /// Writes the pane's picture as a 24-bit bitmap file; false with the reason in `error`.
  bool ExportBitmap(const std::string& path, std::string* error = nullptr);
  /// Puts the display's data on the clipboard; false when there is no display.
  bool CopyDataToClipboard();
  /// Writes the display's data to `path`; false when there is no display or it cannot be written.
  bool ExportDataTo(const std::string& path, std::string* error = nullptr);
  /// Prints the display and its caption on one page of `printer`.
  void PrintPage(QPrinter& printer);
  /// Fits the display's scale to the data and redraws it.
  void Rescale();
  /// "Adjust Scale": the display's scale dialog; true when the user confirmed a new scale.
  bool EditScale();

  /// The frame's interactive-resize tracker (null: every resize rescales at once), and what
  /// tells the frame that the visible view is being resized.
  ResizeTracker* resizeTracker = nullptr;
  std::function<void()> sizingStarted;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Deletes the display and builds the one the settings' display code names, at the given size.
  void RebuildDisplay(int width, int height);
  void PointDisplayAtCurrent();

  CRozudorodDoc& document_;
  Prompter& prompter_;
  std::unique_ptr<CDisplay> display_;
  QTimer timer_;
  int width_ = 640;
  int height_ = 480;
};
