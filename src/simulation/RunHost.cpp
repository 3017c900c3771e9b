/*
 * Keeps the installed message host in an atomic pointer, so any thread can install or look it up,
 * and gives SilentHost its two clocks.
 */
#include "simulation/RunHost.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {
std::atomic<RunHost*> messageHost{nullptr};
}  // namespace

void SetMessageHost(RunHost* host) {
  messageHost.store(host);
}

RunHost* MessageHost() {
  return messageHost.load();
}

void ShowEngineMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (RunHost* host = messageHost.load()) host->ShowMessage(text, caption, icon);
}

std::int64_t SilentHost::CalendarSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The steady clock's epoch is unspecified, so these values only mean something as differences.
std::int64_t SilentHost::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
