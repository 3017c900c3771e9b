// The diffused deposition grid as a display builds it: 50 × 50 × 50 cells filled by a point of
// 2000 electrons of 20 keV in bulk copper (the grid spans 1.5 times the ranges the electrons
// reach, so most cells away from the interaction volume are empty), diffusion length 50 nm,
// with and without the surface mirror term; and the deposition walk per trajectory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "BenchSupport.h"
#include "results/Deposition.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"

namespace {

// One finished point with its deposition grid, built once.
Simulation& DepositedPoint() {
  static std::unique_ptr<DocumentCore> document = [] {
    auto first = bench::Copper(2000);
    first->deposEnabled = 1;
    auto d = std::make_unique<DocumentCore>(std::move(first));
    RunObserver host;  // shows nothing
    RunDriver driver(*d, host);
    driver.Run();
    while (driver.TimerActive()) driver.OnTimer();
    return d;
  }();
  return *document->First().next;
}

void BM_ComputeDiffusedGrid(benchmark::State& state) {
  Simulation& s = DepositedPoint();
  s.diffusionLength = 50.0;
  s.surfaceFactor = static_cast<double>(state.range(0));
  const auto filled =
      std::count_if(s.EnergyGrid.begin(), s.EnergyGrid.end(), [](double v) { return v != 0.0; });
  for (auto _ : state) benchmark::DoNotOptimize(ComputeDiffusedGrid(s));
  state.counters["sourceCells"] = static_cast<double>(filled);
  state.counters["cells"] = static_cast<double>(s.EnergyGrid.size());
}
BENCHMARK(BM_ComputeDiffusedGrid)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond);

}  // namespace
