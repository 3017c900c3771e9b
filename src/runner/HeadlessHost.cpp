/*
 * Runs a RunDriver without an event loop and reports on standard error. Drive calls OnTimer until
 * the driver's timer stops or the interrupt check fires. Progressed keeps one carriage-return line
 * up to date, and EndLine closes that line before any other output.
 */
#include "runner/HeadlessHost.h"

#include <cstdio>

#include "boost_logging/Logging.h"
#include "simulation/run/RunDriver.h"

bool HeadlessHost::Drive(RunDriver& driver, const std::function<bool()>& interrupted) {
  bool finished = true;
  while (driver.TimerActive()) {
    if (interrupted && interrupted()) {
      finished = false;
      break;
    }
    driver.OnTimer();
  }
  EndLine();
  return finished;
}

void HeadlessHost::EndLine() {
  // Ends the \r progress line so the next print starts on a fresh line. It does nothing when no
  // line is open.
  if (lineOpen_) std::fputc('\n', stderr);
  lineOpen_ = false;
}

void HeadlessHost::Progressed(const RunProgress& p) {
  if (!live_) return;
  // Past 99 % the driver reports every electron; the line changes with the tenth of a per cent.
  const std::string shown = DescribeProgress(p).progress + std::to_string(p.pointIndex);
  // Skipping an unchanged line avoids one redraw per electron.
  if (shown == lastShown_) return;
  lastShown_ = shown;
  // The rate over the running point's electrons since its line began (a resumed point starts
  // its line at the electrons it already had).
  const std::int64_t now = TheSystemClock().Milliseconds();
  if (lineStarted_ < 0 || p.pointIndex != lineIndex_ || p.electronsDone < electronsAtLineStart_) {
    lineStarted_ = now;
    lineIndex_ = p.pointIndex;
    electronsAtLineStart_ = p.electronsDone;
  }
  const double seconds = (now - lineStarted_) / 1000.0;
  // For example, 3000 electrons 2 s after the line began gives 1500 electrons/s. With no elapsed
  // time the rate shown is 0.
  const double rate = seconds > 0 ? (p.electronsDone - electronsAtLineStart_) / seconds : 0;
  std::fprintf(stderr, "\rpoint %d (%g keV, x %g nm): %d/%d electrons, %.0f electrons/s, %s   ",
               p.pointIndex, p.beamEnergy, p.beamX, p.electronsDone, p.electronsTotal, rate,
               DescribeProgress(p).remaining.c_str());
  std::fflush(stderr);
  lineOpen_ = true;
}

bool HeadlessHost::ResumeInterrupted() {
  EndLine();
  std::fprintf(stderr, "%s: %s Yes\n", kResumeCaption, kResumeQuestion);
  QUOREL_LOG(info) << kResumeCaption << ": " << kResumeQuestion << " Yes";
  // Always answers true: the answer is printed and logged, never asked.
  return true;
}

void HeadlessHost::Message(const RunMessage& message) {
  EndLine();
  std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
  if (message.icon == MessageIcon::Error) {
    QUOREL_LOG(error) << message.caption << ": " << message.text;
  } else {
    QUOREL_LOG(info) << message.caption << ": " << message.text;
  }
}
