/*
 * Implements SystemClock with the C calendar clock and std::chrono's steady clock, and shares one
 * instance.
 */
#include "simulation/run/RunObserver.h"

#include <chrono>
#include <ctime>

std::int64_t SystemClock::CalendarSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t SystemClock::Milliseconds() {
  // Steady clock, so wall-clock changes never move it.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RunClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}
