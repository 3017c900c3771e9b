#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "simulation/run/RunObserver.h"

class RunDriver;

// How the headless runner shows a run: the timer is a loop that calls OnTimer while the run
// ticks, the resume question is answered Yes (a script that hands over an interrupted run wants
// it finished), progress goes to a live line on standard error when it is a terminal, and
// messages go to standard error and the log.
class HeadlessHost : public RunObserver {
 public:
  /// On a terminal (`live`) a progress line is kept up to date; elsewhere nothing is printed
  /// but messages.
  explicit HeadlessHost(bool live = false) : live_(live) {}

  /// Calls OnTimer while the driver's run ticks and `interrupted` (when given) says no; false
  /// when it stopped because of `interrupted`.
  bool Drive(RunDriver& driver, const std::function<bool()>& interrupted = {});

  void Progressed(const RunProgress& progress) override;
  bool ResumeInterrupted() override;
  void Message(const RunMessage& message) override;

 private:
  void EndLine();

  bool live_;
  bool lineOpen_ = false;
  std::int64_t lineStarted_ = -1;  ///< ms, when the running point's line began
  int lineIndex_ = -1;             ///< point whose line is shown
  int electronsAtLineStart_ = 0;
  std::string lastShown_;  ///< progress text and point of the line last printed
};
