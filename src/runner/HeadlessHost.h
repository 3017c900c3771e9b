#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "simulation/RunHost.h"

class RunDriver;
class DocumentCore;

// The run host of the headless runner: the timer is a loop that calls OnTimer while it runs,
// questions get a fixed answer, progress goes to a live line on standard error when it is a
// terminal, and messages go to standard error and the log.
//
// Answers: "Do you wish to resume this simulation?" and every other question are answered Yes
// (a script that hands over an interrupted run wants it finished).
class HeadlessHost : public RunHost {
 public:
  /// On a terminal (`live`) a progress line is kept up to date; elsewhere nothing is printed
  /// but messages. `document` supplies the electron counts of the running point.
  explicit HeadlessHost(bool live = false, const DocumentCore* document = nullptr)
      : live_(live), document_(document) {}

  /// Calls OnTimer while the driver's timer runs and `interrupted` (when given) says no; false
  /// when it stopped because of `interrupted`.
  bool Drive(RunDriver& driver, const std::function<bool()>& interrupted = {});

  void StartTimer() override {}
  void StopTimer() override {}
  void SetStatusPane(int pane, const std::string& text) override;
  void SetTitle(const std::string& title) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::int64_t CalendarSeconds() override;
  std::int64_t Milliseconds() override;

  const std::string& Pane(int pane) const { return panes_[pane < 0 || pane > 5 ? 0 : pane]; }

 private:
  void ShowProgressLine();

  bool live_;
  const DocumentCore* document_;
  bool lineOpen_ = false;
  std::int64_t lineStarted_ = -1;
  int electronsAtLineStart_ = 0;
  std::string panes_[6];
  std::string lastTitle_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
