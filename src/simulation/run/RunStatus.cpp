/*
 * Turns a run's progress values into its display texts: a window title prefixed with the program's
 * name, fixed-format percentage and coefficient strings, and HH:MM:SS clocks. DescribeProgress
 * builds on RunTitle and FormatClock, so changing either changes every progress report.
 */
#include "simulation/run/RunStatus.h"

#include <cstdio>

namespace {

constexpr const char* kTitle = "Quorel v2.51 ";

}  // namespace

std::string FormatClock(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[16];
  // Hours wrap at a day: 90061 s gives 25 h, so it reads 01:01:01.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string RunTitle(const std::string& path) {
  return kTitle + path;
}

RunStatusTexts DescribeProgress(const RunProgress& p) {
  RunStatusTexts texts;
  char text[64];
  std::snprintf(text, sizeof text, "Progress: %.1f%%", p.percent);
  texts.progress = text;
  texts.title = RunTitle(p.path) + " " + texts.progress;
  if (p.shownPoint) {
    std::snprintf(text, sizeof text, "Backscattering Coefficient: %.6f", p.backscatterCoefficient);
    texts.backscatter = text;
  }
  texts.elapsed = "Elapsed Time: " + FormatClock(p.elapsedSeconds);
  texts.remaining = "Time Remaining: " + FormatClock(p.remainingSeconds);
  return texts;
}

const char* RunPhaseText(RunPhase phase) {
  switch (phase) {
    case RunPhase::Running:
      return "Running";
    case RunPhase::Paused:
      return "Paused";
    case RunPhase::Stopped:
      // Falls through to the last return, so any other value also reads "Stopped".
      break;
  }
  return "Stopped";
}
