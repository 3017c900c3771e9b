#include "runner/HeadlessHost.h"

#include <cstdio>
#include <ctime>

#include "boost_logging/Logging.h"
#include "simulation/DocumentCore.h"
#include "simulation/RunDriver.h"

bool HeadlessHost::Drive(RunDriver& driver, const std::function<bool()>& interrupted) {
  bool finished = true;
  while (driver.TimerActive()) {
    if (interrupted && interrupted()) {
      finished = false;
      break;
    }
    driver.OnTimer();
  }
  if (lineOpen_) {
    std::fputc('\n', stderr);
    lineOpen_ = false;
  }
  return finished;
}

void HeadlessHost::ShowProgressLine() {
  if (!live_ || !document_ || !document_->runningSimulation) return;
  const Simulation& point = *document_->runningSimulation;
  int index = 0;
  for (const Simulation* s = document_->chain.front(); s && s != &point; s = s->next) ++index;
  const std::int64_t now = Milliseconds();
  if (lineStarted_ < 0 || point.electronsSimulated < electronsAtLineStart_) {
    lineStarted_ = now;
    electronsAtLineStart_ = point.electronsSimulated;
  }
  const double seconds = (now - lineStarted_) / 1000.0;
  const double rate =
      seconds > 0 ? (point.electronsSimulated - electronsAtLineStart_) / seconds : 0;
  std::fprintf(stderr, "\rpoint %d (%g keV, x %g nm): %d/%d electrons, %.0f electrons/s, %s   ",
               index, point.beamEnergy, point.beamX, point.electronsSimulated, point.electronCount,
               rate, Pane(3).c_str());
  std::fflush(stderr);
  lineOpen_ = true;
}

void HeadlessHost::SetStatusPane(int pane, const std::string& text) {
  if (pane >= 0 && pane <= 5) panes_[pane] = text;
}

void HeadlessHost::SetTitle(const std::string& title) {
  // The title carries the progress and changes at most once a second during a run (and for
  // every electron of the last per cent).
  if (title == lastTitle_) return;
  lastTitle_ = title;
  ShowProgressLine();
}

bool HeadlessHost::AskYesNo(const std::string& text, const std::string& caption) {
  if (lineOpen_) std::fputc('\n', stderr);
  lineOpen_ = false;
  std::fprintf(stderr, "%s: %s Yes\n", caption.c_str(), text.c_str());
  QUOREL_LOG(info) << caption << ": " << text << " Yes";
  return true;
}

void HeadlessHost::ShowMessage(const std::string& text, const std::string& caption,
                               MessageIcon icon) {
  if (lineOpen_) std::fputc('\n', stderr);
  lineOpen_ = false;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  if (icon == MessageIcon::Error) {
    QUOREL_LOG(error) << caption << ": " << text;
  } else {
    QUOREL_LOG(info) << caption << ": " << text;
  }
}

std::int64_t HeadlessHost::CalendarSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t HeadlessHost::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}
