#include "runner/HeadlessHost.h"

#include <cstdio>
#include <ctime>

#include "boost_logging/Logging.h"
#include "simulation/RunDriver.h"

void HeadlessHost::Drive(RunDriver& driver) {
  while (driver.TimerActive()) driver.OnTimer();
}

void HeadlessHost::SetStatusPane(int pane, const std::string& text) {
  if (pane >= 0 && pane <= 5) panes_[pane] = text;
}

void HeadlessHost::SetTitle(const std::string& title) {
  // The title carries the progress and changes at most once a second during a run.
  if (title == lastTitle_) return;
  lastTitle_ = title;
  if (!quiet_) {
    std::fprintf(stderr, "%s  %s  %s  %s\n", title.c_str(), panes_[1].c_str(), panes_[2].c_str(),
                 panes_[3].c_str());
  }
}

bool HeadlessHost::AskYesNo(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s Yes\n", caption.c_str(), text.c_str());
  QUOREL_LOG(info) << caption << ": " << text << " Yes";
  return true;
}

void HeadlessHost::ShowMessage(const std::string& text, const std::string& caption,
                               MessageIcon icon) {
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
