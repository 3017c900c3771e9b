#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"
#include "simulation/run/RunStatus.h"

// A host for the run driver that shows a run as the desktop's status bar and title would (from
// the same wording functions), records what a user would see and answers from a script. It is
// also the run's clock, which moves only when the test moves it (or by a fixed amount per
// millisecond reading).
class ScriptedHost : public RunObserver, public RunClock {
 public:
  void Ticking(bool on) override { timerOn = on; }
  void Progressed(const RunProgress& progress) override {
    const RunStatusTexts texts = DescribeProgress(progress);
    title = texts.title;
    if (!texts.backscatter.empty()) panes[1] = texts.backscatter;
    panes[2] = texts.elapsed;
    panes[3] = texts.remaining;
    panes[4] = texts.progress;
  }
  void PhaseChanged(RunPhase phase) override { panes[5] = RunPhaseText(phase); }
  void PointEnded(const PointFinished&) override { ++beeps; }
  void SeriesEnded(const SeriesFinished& event) override { title = RunTitle(event.path); }
  bool ResumeInterrupted() override {
    questions.emplace_back(kResumeQuestion, kResumeCaption);
    return answerYes;
  }
  void Message(const RunMessage& message) override {
    messages.emplace_back(message.text, message.caption);
  }
  void ViewsChanged(ViewUpdate hint) override { hints.push_back(hint); }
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
