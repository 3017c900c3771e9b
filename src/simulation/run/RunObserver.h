#pragma once

#include <cstdint>
#include <string>

#include "simulation/run/RunStatus.h"

class Simulation;
class Trajectory;

// What a run tells whoever watches it, as values: the desktop application, the headless runner
// and the tests each implement RunObserver. The engine decides nothing about windows: a host
// turns a progress value into its texts through DescribeProgress and its own widgets.

/// Icons of message boxes.
enum class MessageIcon { None, Information, Question, Warning, Error };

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

/// A message for the user: the text, the caption of its box and its icon.
struct RunMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::Error;
};

/// A run has started (not a resume): the document's path, already renamed to its results file.
struct RunStarted {
  std::string path;
};

/// A point has been set up and is about to take its pre-run electrons. `shown`: it is the
/// Simulation whose results the displays show, so the active display should prepare for it.
struct PointStarted {
  const Simulation& point;
  int index;  ///< among the run's points, from 0
  bool shown;
};

/// One electron of the running point has been tracked and its exit detected (the collectors
/// have not seen it yet). The trajectory lives only for the call: copy what is to be kept.
struct TrajectoryFinished {
  const Simulation& point;
  const Trajectory& trajectory;
  bool shown;
};

/// The running point is complete and normalised; its display should draw it in full.
struct PointFinished {
  const Simulation& point;
  int index;
  bool shown;
};

/// The series has no more points: every point ran or Stop ended it.
struct SeriesFinished {
  std::string path;
  int points;  ///< point Simulations in the document
};

/// What the run reports, in the order things happen. Every call comes on the thread that
/// drives the run; every default does nothing, so an observer implements what it shows.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  /// The run wants OnTimer called repeatedly (true) or no longer (false). A host calls OnTimer
  /// on the thread that owns the document, with its events handled between two calls.
  virtual void Ticking(bool on) { (void)on; }
  virtual void Started(const RunStarted& event) { (void)event; }
  virtual void PointBegun(const PointStarted& event) { (void)event; }
  virtual void Tracked(const TrajectoryFinished& event) { (void)event; }
  /// At most once a second, and for every electron past 99 %.
  virtual void Progressed(const RunProgress& progress) { (void)progress; }
  /// Running, paused or stopped (RunPhaseText gives the words).
  virtual void PhaseChanged(RunPhase phase) { (void)phase; }
  /// A tick has ended: the host may repaint.
  virtual void TickEnded() {}
  virtual void PointEnded(const PointFinished& event) { (void)event; }
  virtual void SeriesEnded(const SeriesFinished& event) { (void)event; }
  /// The document's tree or views should update as `hints` say.
  virtual void ViewsChanged(ViewUpdate hints) { (void)hints; }
  virtual void Message(const RunMessage& message) { (void)message; }
  /// "Do you wish to resume this simulation?": true to resume the interrupted run of a document
  /// read from a file, false to start it afresh.
  virtual bool ResumeInterrupted() { return true; }
};

/// The clocks a run reads, injected so that tests can move time by hand.
class RunClock {
 public:
  virtual ~RunClock() = default;
  /// Calendar time in seconds.
  virtual std::int64_t CalendarSeconds() = 0;
  /// A monotonic clock in milliseconds.
  virtual std::int64_t Milliseconds() = 0;
};

/// The computer's clocks.
class SystemClock : public RunClock {
 public:
  std::int64_t CalendarSeconds() override;
  std::int64_t Milliseconds() override;
};

/// One SystemClock for whoever needs the real time.
RunClock& TheSystemClock();
