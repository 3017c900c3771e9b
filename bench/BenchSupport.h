#pragma once

// Shared by the benchmarks: a run host that does nothing, and bulk copper at 20 keV with the
// default models (Mott by Interpolation, Joy-Luo) and every collector off.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "simulation/QuickRun.h"
#include "simulation/RunHost.h"
#include "simulation/simul.h"

namespace bench {

class SilentHost : public RunHost {
 public:
  void StartTimer() override {}
  void StopTimer() override {}
  void SetStatusPane(int, const std::string&) override {}
  void SetTitle(const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
  std::int64_t CalendarSeconds() override { return std::time(nullptr); }
  std::int64_t Milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

inline std::unique_ptr<Simulation> Copper(int electrons) {
  QuickRunSettings settings;
  settings.seed = 3;
  auto simulation = BuildLayeredSimulation({{"Copper", "Cu", 0.0, 0.0}}, settings);
  for (DistributionSettings& kind : simulation->distributionSettings) kind.enabled = 0;
  simulation->generateXRay = 0;
  simulation->deposEnabled = 0;
  simulation->trajectoryRetention = 0;
  simulation->electronCount = electrons;
  simulation->startEnergy = 20.0;
  return simulation;
}

}  // namespace bench
