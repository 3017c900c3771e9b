/*
 * Runs electrons without a run driver. BuildLayeredSimulation copies the quick-run model codes,
 * tilt, beam radius, cutoff energy and seed into a new Simulation, installs the models and builds
 * a multilayer sample. SimulateElectrons then tracks electrons one by one, summing each
 * trajectory's flags and collision count into ElectronCounts. The fractions divide those sums by
 * the electrons run and give 0 when none were run.
 */
#include "simulation/run/QuickRun.h"

#include <cmath>

#include "models/Composition.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"
#include "simulation/tracking/Tracking.h"

double ElectronCounts::BackscatterFraction() const {
  return electrons > 0 ? static_cast<double>(backscattered) / electrons : 0.0;
}

double ElectronCounts::TransmissionFraction() const {
  return electrons > 0 ? static_cast<double>(transmitted) / electrons : 0.0;
}

// For example, fraction 0.3 of 100 electrons gives sqrt(0.3 × 0.7 / 100) ≈ 0.046.
double ElectronCounts::StandardError(double fraction) const {
  return electrons > 0 ? std::sqrt(fraction * (1 - fraction) / electrons) : 0.0;
}

std::unique_ptr<Simulation> BuildLayeredSimulation(const std::vector<SampleLayer>& layers,
                                                   const QuickRunSettings& settings) {
  auto simulation = std::make_unique<Simulation>();
  Simulation& s = *simulation;
  s.totalCrossSectionModel = settings.totalCrossSectionModel;
  s.partialCrossSectionModel = settings.partialCrossSectionModel;
  s.energyLossModel = settings.energyLossModel;
  s.ionisationPotentialModel = settings.ionisationPotentialModel;
  s.randomGenerator = settings.randomGenerator;
  s.directionCosineModel = settings.directionCosineModel;
  s.tiltDegrees = settings.tiltDegrees;
  s.beamRadius = settings.beamRadius;
  s.minimumEnergy = settings.minimumEnergy;
  // X-ray generation is off, since only escapes and collisions are counted.
  s.generateXRay = 0;
  s.seed = settings.seed;
  // Runs after the codes and seed are copied, so the installed models are the ones the settings
  // name.
  SelectModels(s);

  // A returned message means the sample cannot be run, and it is thrown as is.
  if (auto problem = BuildSample(s, layers, MultiLayer, settings.substrate, 0.0)) {
    throw quorel_error(*problem);
  }
  return simulation;
}

ElectronCounts SimulateElectrons(Simulation& simulation, double beamEnergy, long electrons) {
  RandomStream random;
  return SimulateElectrons(simulation, beamEnergy, electrons, random);
}

ElectronCounts SimulateElectrons(Simulation& simulation, double beamEnergy, long electrons,
                                 RandomStream& random) {
  // The Twister restart comes before any draw, so the electrons follow the sequence of the
  // Simulation's seed.
  TakeTwisterSeed(simulation, random);
  simulation.beamEnergy = beamEnergy;
  // Degrees to radians: a 30° tilt gives about 0.5236.
  simulation.beamTheta = simulation.tiltDegrees * 3.141592654 / 180;
  simulation.beamPhi = 0.0;
  ElectronCounts counts;
  // One Trajectory serves every electron, and its flags are added up right after each electron.
  Trajectory trajectory;
  for (long i = 0; i < electrons; ++i) {
    SimulateElectron(simulation, trajectory, random);
    ++counts.electrons;
    counts.backscattered += trajectory.backscattered;
    counts.transmitted += trajectory.transmitted;
    counts.collisions += trajectory.collisionCount;
  }
  return counts;
}
