#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/RunDriver.h"
#include "simulation/RunHost.h"

// A host for the run driver that records what a user would see and answers from a script. Its
// clocks move only when the test moves them (or by a fixed amount per millisecond reading).
class ScriptedHost : public RunHost {
 public:
  void StartTimer() override { timerOn = true; }
  void StopTimer() override { timerOn = false; }
  void SetStatusPane(int pane, const std::string& text) override {
    if (pane >= 0 && pane < 6) panes[pane] = text;
  }
  void SetTitle(const std::string& text) override { title = text; }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.emplace_back(text, caption);
    return answerYes;
  }
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override {
    messages.emplace_back(text, caption);
  }
  void Beep() override { ++beeps; }
  void UpdateViews(ViewUpdate hint) override { hints.push_back(hint); }
  std::int64_t CalendarSeconds() override { return seconds; }
  std::int64_t Milliseconds() override {
    milliseconds += millisecondsPerReading;
    return milliseconds;
  }

  /// Calls OnTimer while the timer runs, at most `ticks` times; returns the ticks used.
  int Drive(RunDriver& driver, int ticks = 100000) {
    int used = 0;
    while (driver.TimerActive() && used < ticks) {
      driver.OnTimer();
      ++used;
    }
    return used;
  }

  bool timerOn = false;
  std::string panes[6];
  std::string title;
  std::vector<std::pair<std::string, std::string>> questions, messages;
  bool answerYes = true;
  int beeps = 0;
  std::vector<ViewUpdate> hints;
  std::int64_t seconds = 1000;
  std::int64_t milliseconds = 0;
  std::int64_t millisecondsPerReading = 0;
};
