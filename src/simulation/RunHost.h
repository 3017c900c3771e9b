#pragma once

#include <cstdint>
#include <string>

class Simulation;
class Trajectory;
class DocumentCore;

/// Icons of message boxes.
enum class MessageIcon { None, Information, Question, Error };

/// What the views should do after a change of the document, as a set of bits (the values are
/// those the document's views have always been given).
enum class ViewUpdate : unsigned {
  Plain = 0,            ///< a plain update
  RedrawDisplay = 1,    ///< rebuild and redraw the active display
  RebuildTree = 2,      ///< rebuild the section tree
  AddRunningPoint = 4,  ///< add the running point to the tree
  ExportData = 8,       ///< export the display's data
  ClearView = 16,       ///< clear the main view
  CopyData = 32,        ///< copy the display's data
};
constexpr ViewUpdate operator|(ViewUpdate a, ViewUpdate b) {
  return static_cast<ViewUpdate>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
/// Whether `set` holds every bit of `flag`.
constexpr bool Has(ViewUpdate set, ViewUpdate flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) == static_cast<unsigned>(flag);
}

// Everything the run driver needs from a window toolkit, in one interface: the desktop
// application, the headless runner and the tests each implement it.
class RunHost {
 public:
  virtual ~RunHost() = default;

  /// The simulation timer (identifier 1, period 1 ms): while it runs, OnTimer is called
  /// repeatedly on the thread that owns the document.
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;
  /// Status-bar panes 1 … 5 and the main window title.
  virtual void SetStatusPane(int pane, const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  /// A Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  virtual void Beep() {}
  /// Asks the views to update as `hints` say.
  virtual void UpdateViews(ViewUpdate hints) { (void)hints; }

  // The active display.
  virtual void DisplayBeginRun(Simulation& simulation) { (void)simulation; }
  /// Returns true when the display wants to be drawn again. The trajectory lives only for the
  /// call (the driver tracks the next electron into the same buffer): copy what is to be kept.
  virtual bool DisplayAddTrajectory(Simulation& simulation, const Trajectory& trajectory) {
    (void)simulation;
    (void)trajectory;
    return false;
  }
  virtual void DisplayRender(Simulation& simulation) { (void)simulation; }
  virtual void DisplayDraw(Simulation& simulation) { (void)simulation; }
  virtual void BeginDrawing() {}
  virtual void EndDrawing() {}
  virtual void Repaint() {}

  /// Batch processing: save the finished document under its path, then take the next file.
  virtual void SaveDocument(DocumentCore& document) { (void)document; }
  virtual void ContinueBatch() {}

  /// Calendar time in seconds and a millisecond clock.
  virtual std::int64_t CalendarSeconds() = 0;
  virtual std::int64_t Milliseconds() = 0;
};

/// A host that shows nothing and keeps the real clocks: for programs that run points with no one
/// watching (the benchmarks, the writer of the fuzz corpus).
class SilentHost : public RunHost {
 public:
  void StartTimer() override {}
  void StopTimer() override {}
  void SetStatusPane(int, const std::string&) override {}
  void SetTitle(const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
  std::int64_t CalendarSeconds() override;
  std::int64_t Milliseconds() override;
};

/// The host that shows the message boxes raised by engine code below the run driver (the
/// absorption tables, for instance). The run driver installs its own host; without one the
/// message is only logged by the code that raises it.
void SetMessageHost(RunHost* host);
RunHost* MessageHost();
/// Shows a message through the installed host, if any.
void ShowEngineMessage(const std::string& text, const std::string& caption, MessageIcon icon);
