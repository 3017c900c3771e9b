// Overhead of the run driver's tick loop: one point of 10 000 electrons of 20 keV in bulk copper
// (Mott by Interpolation, Joy-Luo), once through Launch/Track directly and once through the
// driver with a host that does nothing, both with every collector switched off.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "models/Random.h"
#include "simulation/DocumentCore.h"
#include "simulation/QuickRun.h"
#include "simulation/RunDriver.h"
#include "simulation/RunHost.h"
#include "simulation/simul.h"

namespace {

constexpr int kElectrons = 10000;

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

std::unique_ptr<Simulation> Copper() {
  QuickRunSettings settings;
  settings.seed = 3;
  auto simulation = BuildLayeredSimulation({{"Copper", "Cu", 0.0, 0.0}}, settings);
  for (DistributionSettings& kind : simulation->distributionSettings) kind.enabled = 0;
  simulation->generateXRay = 0;
  simulation->deposEnabled = 0;
  simulation->trajectoryRetention = 0;
  simulation->electronCount = kElectrons;
  simulation->startEnergy = 20.0;
  return simulation;
}

void BM_PointDirect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto simulation = Copper();
    state.ResumeTiming();
    benchmark::DoNotOptimize(SimulateElectrons(*simulation, 20.0, kElectrons).backscattered);
  }
}
BENCHMARK(BM_PointDirect)->Unit(benchmark::kMillisecond);

void BM_PointThroughRunDriver(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DocumentCore document(Copper());
    SilentHost host;
    RunDriver driver(document, host);
    state.ResumeTiming();
    driver.Run();
    while (driver.TimerActive()) driver.OnTimer();
    benchmark::DoNotOptimize(document.First().next->backscatteredCount);
  }
}
BENCHMARK(BM_PointThroughRunDriver)->Unit(benchmark::kMillisecond);

}  // namespace
