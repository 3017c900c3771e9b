// Electrons tracked side by side in vector lanes against one at a time, through the run driver
// as the runner drives it: the same point run by two drivers, one with lanes, their ticks taking
// turns so that whatever else the machine does slows both alike. Each case runs with every
// collector off (tracking only) and with every default collector; the counters give both
// modes' electrons per second and the lanes' speed-up, the ratio of the times summed over the
// ticks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "simulation/io/NewSettings.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"
#include "simulation/tracking/LaneTracking.h"

namespace {

struct Case {
  const char* name;
  std::vector<SampleLayer> layers;
  double energy;
  int electronsPerTick;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"C 5 keV", {{"C", "C", 0, 1e6}}, 5.0, 2000},
      {"Cu 20 keV", {{"Cu", "Cu", 0, 1e6}}, 20.0, 500},
      {"Au 30 keV", {{"Au", "Au", 0, 1e6}}, 30.0, 400},
      {"Au 50 nm, Si 200 nm on Cu, 15 keV",
       {{"Au", "Au", 0, 50}, {"Si", "Si", 0, 200}, {"Cu", "Cu", 0, 1e6}},
       15.0,
       500},
  };
  return cases;
}

// The point as the runner's `new` makes it: every default collector, or none.
std::unique_ptr<Simulation> Point(const Case& c, bool collectors) {
  NewSettings settings;
  settings.layers = c.layers;
  settings.substrate = true;
  settings.energy = c.energy;
  settings.seed = 3;
  settings.xray = settings.depos = settings.histograms = collectors;
  auto simulation = MakeFirstSimulation(settings);
  simulation->electronCount = 1000000000;  // ticked for as long as the benchmark wants
  return simulation;
}

// A point running without end, a tick at a time.
struct Driven {
  DocumentCore document;
  RunObserver host;  // shows nothing
  RunDriver driver{document, host};

  Driven(std::unique_ptr<Simulation> simulation, int lanes) : document(std::move(simulation)) {
    driver.lanes = lanes;
    driver.laneSeed = 11;
    driver.Run();
  }
  // Seconds for a tick of `electrons`.
  double Tick(int electrons) {
    driver.electronsPerTick = electrons;
    const auto start = std::chrono::steady_clock::now();
    driver.OnTimer();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void BM_LanesAgainstOneAtATime(benchmark::State& state) {
  const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
  const bool collectors = state.range(1) != 0;
  Driven sequential(Point(c, collectors), 0);
  Driven lanes(Point(c, collectors), kLaneWidth);
  // The first ticks size the grids and ranges of each point.
  sequential.Tick(c.electronsPerTick);
  lanes.Tick(c.electronsPerTick);
  double sequentialSeconds = 0.0, laneSeconds = 0.0;
  std::int64_t electrons = 0;
  for (auto _ : state) {
    sequentialSeconds += sequential.Tick(c.electronsPerTick);
    laneSeconds += lanes.Tick(c.electronsPerTick);
    electrons += c.electronsPerTick;
  }
  state.SetLabel(std::string(c.name) +
                 (collectors ? ", every default collector" : ", tracking only"));
  state.counters["one at a time e/s"] = electrons / sequentialSeconds;
  state.counters["lanes e/s"] = electrons / laneSeconds;
  state.counters["lanes speed-up"] = sequentialSeconds / laneSeconds;
}
BENCHMARK(BM_LanesAgainstOneAtATime)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"case", "collectors"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
