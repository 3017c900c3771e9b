#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulation/record/SampleBuilder.h"

class Simulation;

// A new simulation's settings as the front ends take them: the runner's `new` from its command
// line, the Python package from keyword arguments. One description of each setting (its name,
// default, range or choices) and one builder serve both, so that they accept and refuse the same
// values with the same defaults.

/// A number's name, unit and allowed range.
struct NumberSetting {
  const char* name;  ///< as the Python package names it ("beam_radius"); the runner's option is
                     ///< "--" and the name with '-' for '_' unless `option` says otherwise
  const char* option;
  const char* unit;
  double low, high;
  bool openLow, openHigh;  ///< the bound itself is excluded
  bool whole;              ///< whole numbers only
  /// Whether `value` lies in the range (and is whole when it must be).
  bool Accepts(double value) const;
  /// "needs a number above 0 and up to 1000, not 0" and the like.
  std::string Refusal(double value) const;
};

/// The numeric settings with their ranges: energy, electrons, tilt, beam_radius, min_energy,
/// take_off, grain_thickness, seed.
const std::vector<NumberSetting>& NumberSettings();
const NumberSetting& NumberSettingNamed(const std::string& name);

/// A model choice: its name and the names of its choices in the order of the model codes.
struct ModelSetting {
  const char* name;  ///< "elastic", "energy_loss" …
  const char* option;
  std::vector<std::string> choices;
};
const std::vector<ModelSetting>& ModelSettings();
const ModelSetting& ModelSettingNamed(const std::string& name);

struct NewSettings {
  /// The defaults of a new Simulation.
  NewSettings();

  std::vector<SampleLayer> layers;  ///< top first, or grains left to right
  bool substrate = false;
  bool grains = false;
  double grainThickness = 1e9;                    ///< nm
  double energy = 20.0;                           ///< keV
  std::optional<std::array<double, 3>> energies;  ///< START, END, STEP (keV), END included
  std::optional<std::array<double, 3>> lineScan;  ///< FROM, TO, STEP (nm)
  double electrons = 200;
  double tilt = 0.0;            ///< degrees
  double beamRadius = 10.0;     ///< nm
  double minimumEnergy = 0.05;  ///< keV
  double takeOff = 40.0;        ///< degrees
  bool xray = true, depos = true, histograms = true;
  std::string elastic, energyLoss, potential, rng, direction, ionisation;
  long long seed = 0;  ///< 0: a fresh one at each run
};

/// The first Simulation of a document with these settings and its sample built. Throws
/// std::invalid_argument with the reason for a value out of its range, an unknown choice, a
/// series of too many points, a bad formula or a sample that cannot be run.
std::unique_ptr<Simulation> MakeFirstSimulation(const NewSettings& settings);

class Region;
/// The compounds of the sample whose density was derived from their elements' densities (a
/// compound's real density is usually different).
std::vector<const Region*> DerivedDensities(const Simulation& simulation);

/// A seed for a run given none: the clock, the process and the system's entropy mixed, so that
/// runs started side by side in the same second still differ. Positive, as the generators take
/// it.
int FreshSeed();
