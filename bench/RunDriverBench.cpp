// Overhead of the run driver's tick loop: one point of 10 000 electrons of 20 keV in bulk copper
// (Mott by Interpolation, Joy-Luo), once through Launch/Track directly and once through the
// driver with an observer that shows nothing, both with every collector switched off.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchSupport.h"

#include "models/Random.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"

namespace {

constexpr int kElectrons = 10000;

using bench::Copper;

void BM_PointDirect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto simulation = Copper(kElectrons);
    state.ResumeTiming();
    benchmark::DoNotOptimize(SimulateElectrons(*simulation, 20.0, kElectrons).backscattered);
  }
}
BENCHMARK(BM_PointDirect)->Unit(benchmark::kMillisecond);

void BM_PointThroughRunDriver(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DocumentCore document(Copper(kElectrons));
    RunObserver host;  // shows nothing
    RunDriver driver(document, host);
    state.ResumeTiming();
    driver.Run();
    while (driver.TimerActive()) driver.OnTimer();
    benchmark::DoNotOptimize(document.First().next->backscatteredCount);
  }
}
BENCHMARK(BM_PointThroughRunDriver)->Unit(benchmark::kMillisecond);

}  // namespace
