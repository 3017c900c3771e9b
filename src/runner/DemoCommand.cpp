/*
 * Adds the runner's "demo" command. It parses a few options into a shared DemoOptions, and when
 * run it builds a two-layer sample, drives one point through RunDriver with a headless host and
 * prints summary figures on standard output. The options object and the model name are held by
 * shared pointers captured in the returned run function, so the values CLI11 writes at parse time
 * are still there when the command runs later. The model name is mapped to its index in
 * kModelNames only at that point.
 */
#include "runner/DemoCommand.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "models/SelectModels.h"
#include "runner/HeadlessHost.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunDriver.h"

namespace {

struct DemoOptions {
  double electrons = 2000;
  double energyKeV = 20.0;
  long long seed = 1;
  int model = 0;  // elastic model code: Mott cross sections interpolated in data/INT
};

const std::vector<std::string> kModelNames = {"mott", "varnet", "browning", "rutherford"};

int RunDemo(const DemoOptions& options) {
  QuickRunSettings settings;
  // The same model code sets both the total and the partial cross sections.
  settings.totalCrossSectionModel = options.model;
  settings.partialCrossSectionModel = options.model;
  settings.seed = static_cast<int>(options.seed);
  auto first = BuildLayeredSimulation(
      {{"Gold film", "Au", 0.0, 50.0}, {"Silicon substrate", "Si", 0.0, 0.0}}, settings);
  first->startEnergy = options.energyKeV;
  // --electrons is held as a double for its validator and is at most 1e9, which fits an int.
  first->electronCount = static_cast<int>(options.electrons);
  first->trajectoryRetention = 0;

  // The point runs through the run driver, tick by tick, as in the desktop application.
  DocumentCore document(std::move(first));
  // The host is told whether standard error is a terminal.
  HeadlessHost host(::isatty(STDERR_FILENO) != 0);
  RunDriver driver(document, host);
  // The timing covers both Run and Drive, so the electrons-per-second figure includes the host's
  // driving.
  const auto start = std::chrono::steady_clock::now();
  driver.Run();
  host.Drive(driver);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Gives exit code 1 when the document holds no point.
  if (document.PointCount() < 1) return 1;
  const Simulation& point = *document.First().next;

  const double n = point.electronsSimulated;
  const double eta = point.backscatterCoefficient;
  std::printf("Quorel demonstration run\n");
  std::printf("Sample: 50 nm gold film on a silicon substrate\n");
  std::printf("Models: %s, Joy and Luo [1989] stopping power, Press et al. [1986] generator\n",
              ModelLabel("totalCrossSectionModel", options.model).c_str());
  std::printf("Beam: %g keV, radius %g nm, tilt %g deg, %d electrons, seed %d\n", point.beamEnergy,
              point.beamRadius, point.tiltDegrees, point.electronsSimulated,
              static_cast<int>(options.seed));
  std::printf("Backscattered: %.0f (%.2f %% +/- %.2f %%)\n", point.backscatteredCount, 100 * eta,
              100 * std::sqrt(eta * (1 - eta) / n));
  if (point.backscatteredEnergyHistogram) {
    double mean = 0.0;
    const Distribution& energies = *point.backscatteredEnergyHistogram;
    for (int i = 0; i < energies.BinCount(); ++i) {
      mean += energies.values[static_cast<std::size_t>(i)] *
              (energies.ValueOfBin(i) + energies.ValueOfBin(1) / 2);
    }
    std::printf("Mean energy of backscattered electrons: %.2f keV\n", mean);
  }
  if (point.maxDepthHistogram) {
    const Distribution& depths = *point.maxDepthHistogram;
    double mean = 0.0;
    for (int i = 0; i < depths.BinCount(); ++i) {
      mean += depths.values[static_cast<std::size_t>(i)] * depths.ValueOfBin(i);
    }
    std::printf("Mean maximum depth of the other electrons: %.1f nm\n", mean);
  }
  std::printf("Deepest point reached: %.1f nm\n", point.maxZ);
  // A zero elapsed time prints 0 instead of dividing by it.
  std::printf("Electrons per second: %.0f\n", seconds > 0 ? n / seconds : 0.0);
  return 0;
}

}  // namespace

RunnerCommand AddDemoCommand(CLI::App& runner) {
  auto o = std::make_shared<DemoOptions>();
  auto model = std::make_shared<std::string>("mott");
  CLI::App* app = runner.add_subcommand(
      "demo",
      "Tracks electrons through a 50 nm gold film on a silicon substrate and prints what "
      "happened; nothing is saved.");
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->add_option("--electrons", o->electrons, "electrons to track")
      ->check(WholeWithin(1, 1e9))
      ->capture_default_str();
  app->add_option("--energy", o->energyKeV, "beam energy (keV)")
      ->check(Within(0.1, 1000))
      ->capture_default_str();
  // Seeds are limited to the int range because RunDemo casts them to int.
  app->add_option("--seed", o->seed, "seed of the random numbers")
      ->check(WholeWithin(-2147483647, 2147483647))
      ->capture_default_str();
  app->add_option("--model", *model,
                  "elastic model: mott (tabulated Dirac partial-wave cross sections from the INT "
                  "folder), varnet, browning or rutherford")
      ->check(CLI::IsMember(kModelNames))
      ->capture_default_str();
  // IsMember has already limited the name to kModelNames, so exactly one index matches; the
  // default "mott" gives 0.
  return {app, [o, model] {
            for (std::size_t i = 0; i < kModelNames.size(); ++i) {
              if (kModelNames[i] == *model) o->model = static_cast<int>(i);
            }
            return RunDemo(*o);
          }};
}
