// What the live trajectory display costs against the simulation of the same electrons: one
// point of 400 electrons of 20 keV in bulk copper with the default collectors (histograms,
// deposition grid, X-rays), simulated through the run driver, and the same 400 trajectories
// drawn into a 900 × 680 picture as the display draws them while the point runs. Items are
// electrons, so the two rates compare directly.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <memory>

#include "BenchSupport.h"

#include "display/CDisplay_Trajectories.h"
#include "display/TrajectoryGeometry.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"

namespace {

constexpr int kElectrons = 400;

/// A copper document whose point has run, keeping every trajectory.
std::unique_ptr<DocumentCore> RunCopper(bool collectors) {
  auto first = bench::Copper(kElectrons);
  if (collectors) {
    for (DistributionSettings& kind : first->distributionSettings) kind.enabled = 1;
    first->generateXRay = 1;
    first->deposEnabled = 1;
  }
  first->trajectoryRetention = 1;  // all
  auto document = std::make_unique<DocumentCore>(std::move(first));
  RunObserver host;
  RunDriver driver(*document, host);
  driver.Run();
  while (driver.TimerActive()) driver.OnTimer();
  return document;
}

void BM_SimulateElectrons(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunCopper(true));
  state.SetItemsProcessed(state.iterations() * kElectrons);
}
BENCHMARK(BM_SimulateElectrons)->Unit(benchmark::kMillisecond);

void BM_DrawElectrons(benchmark::State& state) {
  auto document = RunCopper(false);
  Simulation& point = *document->First().next;
  Simulation& settings = document->First();
  settings.displayedTrajectories = kElectrons;  // every electron drawn as it comes
  CDisplay_Trajectories display(&point, &settings, 900, 680);
  display.ResetScale(point);
  for (auto _ : state) {
    int index = 2;  // the first two electrons set up the frame
    for (const Trajectory& trajectory : point.trajectories) {
      point.electronsSimulated = index++;
      benchmark::DoNotOptimize(display.AddTrajectory(nullptr, trajectory));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(point.trajectories.size()));
}
BENCHMARK(BM_DrawElectrons)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
