#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simulation/record/SampleBuilder.h"

class RandomStream;
class Simulation;

// A small headless entry point: builds a layered sample from formulas and runs electrons at one
// beam energy through Launch and Track, counting what leaves the sample. It drives no run
// driver, collects no results beyond the counts and keeps no trajectory.

/// Model codes and beam of a quick run (codes as in the physics-model settings).
struct QuickRunSettings {
  int totalCrossSectionModel = 0;
  int partialCrossSectionModel = 0;
  int energyLossModel = 0;
  int ionisationPotentialModel = 0;
  int randomGenerator = 0;
  int directionCosineModel = 1;
  int seed = 1;           ///< the generators restart from this seed
  bool substrate = true;  ///< the last layer extends to infinity
  double tiltDegrees = 0.0;
  double beamRadius = 10.0;     ///< nm
  double minimumEnergy = 0.05;  ///< keV
};

/// Electrons run and how many left through the surface or the lower face.
struct ElectronCounts {
  long electrons = 0;
  long backscattered = 0;
  long transmitted = 0;
  double collisions = 0.0;  ///< elastic collisions of all electrons

  double BackscatterFraction() const;
  double TransmissionFraction() const;
  /// Binomial standard error of a fraction of these electrons.
  double StandardError(double fraction) const;
};

/// Builds a Simulation holding the layers (top first) with the models of `settings` installed
/// and its seed set: a new stream (or one the Twister restarts in, from the seed) draws the
/// sequence of that seed. Loads the elastic tables when a model needs them.
/// Throws quorel_error with the sample check's message when the sample cannot be run (no layer,
/// an unknown element, missing tables).
std::unique_ptr<Simulation> BuildLayeredSimulation(const std::vector<SampleLayer>& layers,
                                                   const QuickRunSettings& settings);

/// Runs `electrons` electrons of `beamEnergy` keV at normal position x = 0 through the sample,
/// drawing from `random` (the Twister restarted first when the models asked for it).
ElectronCounts SimulateElectrons(Simulation& simulation, double beamEnergy, long electrons,
                                 RandomStream& random);
/// The same from a new stream: the sequence of the Simulation's seed.
ElectronCounts SimulateElectrons(Simulation& simulation, double beamEnergy, long electrons);
