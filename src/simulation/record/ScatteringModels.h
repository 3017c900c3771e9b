#pragma once

#include <cstdint>
#include <optional>

class Region;
class Element_Info;
class RandomStream;

/// Uniform deviate strictly inside (0, 1), from one of the stream's generators.
using RandomFunction = double (*)(RandomStream&);

/// Where the physics draws its random numbers: the run's stream, through the generator that the
/// Simulation's code selected.
struct RandomDraw {
  RandomStream& stream;
  RandomFunction generator;
  double operator()() const { return generator(stream); }
};

// Physics hooks. Each takes what it uses: the region, the element, the energy and, to draw,
// the run's random stream. Energies in keV, lengths in nm, angles in radians. Plain function
// pointers: the tracking loop calls them millions of times a second.

/// Total elastic cross section of one atom of the element (nm², > 0).
using TotalCrossSectionFunction = double (*)(const Region&, const Element_Info&, double energyKeV);
/// Polar deflection in [0, π], drawn from the element's partial cross section.
using ScatteringAngleFunction = double (*)(const RandomDraw& random, const Region&,
                                           const Element_Info&, double energyKeV);
/// Continuous energy loss dE/dS of the region (keV/nm, negative).
using EnergyLossFunction = double (*)(const Region&, double energyKeV);
/// New unit direction after a deflection by polar angle theta and azimuth phi; written to
/// `out` (cx, cy, cz).
using DirectionCosineFunction = void (*)(double out[3], double cx, double cy, double cz,
                                         double theta, double phi);
/// Mean ionisation potential J of element Z (keV).
using IonisationPotentialFunction = double (*)(int z);
/// Ionisation cross section of a shell; 0 when the edge energy exceeds the electron energy.
/// The line name is "K****", "LIII*" or "MV***".
using IonisationCrossSectionFunction = double (*)(int z, float edgeEnergyKeV, float energyKeV,
                                                  const char* lineName);

// The seven model codes that the user chooses (stored in files) and the seven hooks that model
// selection installs from them (never stored; copied with their Simulation).
struct ScatteringModels {
  int randomGenerator = 0;              ///< 0 Press et al. [1986], 1 Mersenne - Twister
  int energyLossModel = 0;              ///< 0 Joy and Luo [1989], 1 Bethe, 2 Interpolation
  int totalCrossSectionModel = 0;       ///< 0 Mott interpolation … 3 screened Rutherford
  int partialCrossSectionModel = 0;     ///< 0 Mott interpolation … 3 screened Rutherford
  int directionCosineModel = 1;         ///< 0 Soum et al. [1979], 1 Varnet [1996]
  int ionisationCrossSectionModel = 2;  ///< 0 Pouchou … 2 Casnati … 4 Jakoby
  int ionisationPotentialModel = 0;     ///< 0 Joy and Luo [1989], 1 Berger and Seltzer, 2 PH

  TotalCrossSectionFunction totalCrossSectionFn = nullptr;
  ScatteringAngleFunction scatteringAngleFn = nullptr;
  EnergyLossFunction energyLossFn = nullptr;
  DirectionCosineFunction directionCosineFn = nullptr;
  RandomFunction randomFn = nullptr;
  IonisationPotentialFunction ionisationPotentialFn = nullptr;
  IonisationCrossSectionFunction ionisationCrossSectionFn = nullptr;

  /// The codes select the models the tracking loop has compiled in (Mott by interpolation for
  /// both cross sections, Joy–Luo losses, the Press generator, either direction model): it then
  /// calls them directly instead of through the hooks. Set by model selection; whoever installs
  /// hooks of their own clears it.
  bool defaultPhysics = false;
  /// Set when model selection chose the Mersenne Twister: the seed the run's stream restarts it
  /// from before it next draws (selecting the Twister restarts its sequence from `seed`).
  std::optional<std::uint32_t> twisterSeed;
};
