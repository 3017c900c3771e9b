#pragma once

// Shared by the benchmarks: bulk copper at 20 keV with the default models (Mott by
// Interpolation, Joy-Luo) and every collector off.
#include <memory>
#include <string>

#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunObserver.h"

namespace bench {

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
