/*
 * Validates a new simulation's front-end settings and turns them into the first Simulation of a
 * document. Two static tables describe each numeric setting and each model setting. The numeric
 * table gives the range, openness, wholeness and unit. The model table lists choice names in
 * model-code order. Looking up a setting by a name the tables lack throws std::logic_error, while
 * a refused value or unknown choice throws std::invalid_argument with a readable reason.
 * NewSettings starts from a default Simulation's values, turning its model codes back into names.
 * MakeFirstSimulation checks them, starts from NewFirstSimulation, copies them in, selects models
 * and builds the sample.
 */
#include "simulation/io/NewSettings.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "models/Composition.h"
#include "models/SelectModels.h"
#include "simulation/io/Presets.h"
#include "simulation/record/Region.h"
#include "simulation/record/simul.h"

namespace {

// The most points a settings file may ask for: energies times line-scan positions.
constexpr double kMostPoints = 100000;
// Beam energies the physics is meant for (keV).
constexpr double kHighestEnergy = 1000.0;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A choice's model code is its index in the setting's choice list: for "energy_loss", "bethe"
// gives 1. Matching is exact and case-sensitive; an unknown name throws invalid_argument listing
// every choice.
int ModelCode(const std::string& setting, const std::string& choice) {
  const ModelSetting& model = ModelSettingNamed(setting);
  for (std::size_t i = 0; i < model.choices.size(); ++i) {
    if (model.choices[i] == choice) return static_cast<int>(i);
  }
  std::string known;
  // The separator is added only once the list is non-empty, so the first name has no leading
  // comma.
  for (const std::string& name : model.choices) known += (known.empty() ? "" : ", ") + name;
  throw std::invalid_argument(std::string(setting) + ": \"" + choice + "\" is none of " + known);
}

// The range is found by name, so a misspelt name here throws logic_error instead of refusing the
// value.
void Check(const char* name, double value) {
  const NumberSetting& setting = NumberSettingNamed(name);
  if (!setting.Accepts(value))
    throw std::invalid_argument(std::string(name) + ": " + setting.Refusal(value));
}

}  // namespace

// NaN and infinities are refused first, and the negated comparisons keep NaN out too. For tilt
// (-90 to 90, both bounds open), -90 fails !(value > low) and is refused while 89.5 passes; for
// electrons, whole is set, so 200.5 fails the floor test.
bool NumberSetting::Accepts(double value) const {
  if (!std::isfinite(value)) return false;
  if (openLow ? !(value > low) : !(value >= low)) return false;
  if (openHigh ? !(value < high) : !(value <= high)) return false;
  return !whole || value == std::floor(value);
}

// Builds the message from the same fields Accepts tests. For energy (open low, closed high, keV)
// and value 0 it yields "needs a number above 0 and up to 1000 keV, not 0"; two closed bounds read
// "from L to H", an open high bound " and below H", and an empty unit adds nothing.
std::string NumberSetting::Refusal(double value) const {
  const std::string range = (openLow ? "above " : "from ") + Number(low) +
                            (openHigh  ? " and below "
                             : openLow ? " and up to "
                                       : " to ") +
                            Number(high);
  return std::string("needs a ") + (whole ? "whole number " : "number ") + range +
         (unit[0] != '\0' ? std::string(" ") + unit : std::string()) + ", not " + Number(value);
}

// Built once on first use and shared. Each entry's fields are name, option, unit, low, high,
// openLow, openHigh, whole. The seed's upper bound is the largest 32-bit signed int, so an
// accepted seed fits an int.
const std::vector<NumberSetting>& NumberSettings() {
  static const std::vector<NumberSetting> settings = {
      {"energy", "--energy", "keV", 0, kHighestEnergy, true, false, false},
      {"electrons", "--electrons", "", 1, 1e9, false, false, true},
      {"tilt", "--tilt", "degrees", -90, 90, true, true, false},
      {"beam_radius", "--beam-radius", "nm", 0, 1e9, false, false, false},
      {"min_energy", "--min-energy", "keV", 0, kHighestEnergy, true, false, false},
      {"take_off", "--take-off", "degrees", 0, 90, true, false, false},
      {"grain_thickness", "--grain-thickness", "nm", 0, 1e12, true, false, false},
      {"seed", "--seed", "", 1, 2147483647, false, false, true},
  };
  return settings;
}

// Linear search by exact name.
const NumberSetting& NumberSettingNamed(const std::string& name) {
  for (const NumberSetting& setting : NumberSettings()) {
    if (name == setting.name) return setting;
  }
  throw std::logic_error("no number setting " + name);
}

// The position of a choice in its list is its model code, both for ModelCode and for the reverse
// lookup in the NewSettings constructor; reordering a list changes which model a stored code
// selects.
const std::vector<ModelSetting>& ModelSettings() {
  static const std::vector<ModelSetting> settings = {
      {"elastic", "--elastic", {"mott-interpolation", "mott-equation", "browning", "rutherford"}},
      {"energy_loss", "--energy-loss", {"joy-luo", "bethe"}},
      {"potential", "--potential", {"joy-luo", "berger-seltzer", "ph"}},
      {"rng", "--rng", {"press", "twister"}},
      {"direction", "--direction", {"soum", "varnet"}},
      {"ionisation", "--ionisation", {"pouchou", "brown-powell", "casnati", "gryzinsky", "jakoby"}},
  };
  return settings;
}

const ModelSetting& ModelSettingNamed(const std::string& name) {
  for (const ModelSetting& setting : ModelSettings()) {
    if (name == setting.name) return setting;
  }
  throw std::logic_error("no model setting " + name);
}

// Takes every default from a freshly constructed Simulation, so these values replace the header's
// member initialisers for the six numbers copied.
NewSettings::NewSettings() {
  const Simulation defaults;
  energy = defaults.startEnergy;
  electrons = defaults.electronCount;
  tilt = defaults.tiltDegrees;
  beamRadius = defaults.beamRadius;
  minimumEnergy = defaults.minimumEnergy;
  takeOff = defaults.takeOffAngle;
  // A model code becomes a name by indexing the choice list; at() throws std::out_of_range if a
  // default code has no entry.
  const auto choice = [](const char* setting, int code) {
    return ModelSettingNamed(setting).choices.at(static_cast<std::size_t>(code));
  };
  elastic = choice("elastic", defaults.totalCrossSectionModel);
  energyLoss = choice("energy_loss", defaults.energyLossModel);
  potential = choice("potential", defaults.ionisationPotentialModel);
  rng = choice("rng", defaults.randomGenerator);
  direction = choice("direction", defaults.directionCosineModel);
  ionisation = choice("ionisation", defaults.ionisationCrossSectionModel);
}

// All checks run before NewFirstSimulation, so a refused value never reads the presets. The single
// energy is checked only when no series is given, and grain thickness only for a grain sample.
std::unique_ptr<Simulation> MakeFirstSimulation(const NewSettings& o) {
  Check("electrons", o.electrons);
  Check("tilt", o.tilt);
  Check("beam_radius", o.beamRadius);
  Check("min_energy", o.minimumEnergy);
  Check("take_off", o.takeOff);
  if (o.grains) Check("grain_thickness", o.grainThickness);
  // Seed 0 asks for a fresh seed per run and bypasses the 1 to 2147483647 range.
  if (o.seed != 0) Check("seed", static_cast<double>(o.seed));
  auto first = NewFirstSimulation();
  Simulation& s = *first;
  s.startEnergy = o.energy;
  // Cleared because the presets may have turned a series on; a single energy must not inherit it.
  s.multipleEnergies = 0;
  double energyCount = 1;
  if (o.energies) {
    const auto [start, end, step] = *o.energies;
    // The negated comparisons also refuse NaN. Start need only be positive; its upper limit
    // follows from end <= 1000 and the end >= start check below.
    if (!(start > 0) || !(end <= kHighestEnergy) || !(step > 0)) {
      throw std::invalid_argument(
          "--energies needs energies above 0 and up to 1000 keV and a step above 0, not \"" +
          Number(start) + ":" + Number(end) + ":" + Number(step) + "\"");
    }
    if (end < start) {
      throw std::invalid_argument("--energies: the end energy " + Number(end) +
                                  " keV is below the start " + Number(start) +
                                  " keV (a series runs upwards)");
    }
    s.startEnergy = start;
    s.endEnergy = end;
    s.energyStep = step;
    s.multipleEnergies = 1;
    // Example: 10:20:2.5 gives floor((20 - 10) / 2.5 + 1) = 5 energies; the 1e-9 keeps a quotient
    // such as 3.9999999999 from rounding down and dropping the end energy.
    energyCount = std::floor((end - start) / step + 1 + 1e-9);
  } else {
    Check("energy", o.energy);
  }
  s.minimumEnergy = o.minimumEnergy;
  // With a series, startEnergy is the series' start, the lowest beam energy, so the cut-off must
  // lie below every energy of the series.
  if (!(s.minimumEnergy < s.startEnergy)) {
    throw std::invalid_argument("--min-energy " + Number(o.minimumEnergy) +
                                " keV must lie below the beam energy " + Number(s.startEnergy) +
                                " keV");
  }
  double positions = 1;
  if (o.lineScan) {
    const auto [from, to, step] = *o.lineScan;
    // FROM and TO may be any finite values, negative ones included; only the step must be
    // positive.
    if (!std::isfinite(from) || !std::isfinite(to) || !(step > 0) || !std::isfinite(step))
      throw std::invalid_argument("--line-scan needs a step above 0 nm");
    if (to < from) {
      throw std::invalid_argument(
          "--line-scan: TO lies below FROM (a scan runs from FROM upwards in steps of STEP)");
    }
    s.scanFrom = from;
    s.scanTo = to;
    s.scanStep = step;
    s.lineScan = 1;
    // Takes the larger of the Simulation's own count and this estimate (0:100:10 gives 11), so the
    // point limit below sees the bigger figure.
    positions = std::max<double>(s.LineScanCount(), std::floor((to - from) / step + 1 + 1e-9));
  }
  // Example: 11 energies by 10000 positions is 110000 points and is refused; one energy without a
  // scan counts as 1.
  if (energyCount * positions > kMostPoints) {
    char asked[96];
    std::snprintf(asked, sizeof asked, "the series asks for %.0f energies x %.0f positions",
                  energyCount, positions);
    throw std::invalid_argument(std::string(asked) + "; at most 100000 points");
  }
  if (o.layers.empty()) throw std::invalid_argument("give at least one --layer");
  for (const SampleLayer& layer : o.layers) {
    if (auto problem = FormulaProblem(layer.formula))
      throw std::invalid_argument("--layer: " + *problem);
    // Written as a negated in-range test so that a NaN thickness or density is refused too.
    if (!(layer.thickness > 0 && layer.thickness <= 1e12)) {
      throw std::invalid_argument(
          "--layer thickness (nm) needs a number above 0 (and at most "
          "1e12), not " +
          Number(layer.thickness));
    }
    if (!(layer.density >= 0 && layer.density <= 1e12)) {
      throw std::invalid_argument(
          "--layer density (g/cm3) needs a number above 0 (and at most "
          "1e12), not " +
          Number(layer.density));
    }
  }
  // electrons passed Check as a whole number from 1 to 1e9, so the cast to int cannot overflow.
  s.electronCount = static_cast<int>(o.electrons);
  s.tiltDegrees = o.tilt;
  s.beamRadius = o.beamRadius;
  s.takeOffAngle = o.takeOff;
  // Flags are only cleared here, never set: a true value leaves whatever the presets chose.
  if (!o.xray) s.generateXRay = 0;
  if (!o.depos) s.deposEnabled = 0;
  if (!o.histograms) {
    for (DistributionSettings& kind : s.distributionSettings) kind.enabled = 0;
    s.dncrEnabled = 0;
  }
  // One elastic choice sets the total and the partial cross-section models to the same code.
  s.totalCrossSectionModel = s.partialCrossSectionModel = ModelCode("elastic", o.elastic);
  s.energyLossModel = ModelCode("energy_loss", o.energyLoss);
  s.ionisationPotentialModel = ModelCode("potential", o.potential);
  s.randomGenerator = ModelCode("rng", o.rng);
  s.directionCosineModel = ModelCode("direction", o.direction);
  s.ionisationCrossSectionModel = ModelCode("ionisation", o.ionisation);
  // The record's MICROSETUP block writes microReserved as a double, so the seed is saved with the
  // settings.
  s.microReserved = static_cast<double>(o.seed);  // the seed the run will use (0: a fresh one)
  // Runs once every model code above is set and before BuildSample.
  SelectModels(s);
  // The sample, as the composition and sample editors build it.
  if (auto problem = BuildSample(s, o.layers, o.grains ? GrainBoundary : MultiLayer, o.substrate,
                                 o.grainThickness)) {
    // A sample that cannot be built throws runtime_error, not invalid_argument.
    throw std::runtime_error(*problem);
  }
  return first;
}

// Picks only compounds: regions of two or more elements whose density the user did not give. The
// pointers refer into simulation.regions and are usable only while those regions exist.
std::vector<const Region*> DerivedDensities(const Simulation& simulation) {
  std::vector<const Region*> regions;
  for (const Region& region : simulation.regions) {
    if (!region.userDefinedDensity && region.elements.size() >= 2) regions.push_back(&region);
  }
  return regions;
}

// Mixes the clock's tick count, the process id shifted into the high 32 bits and, when available,
// two random_device draws, then scrambles the result so that close inputs give unrelated seeds.
int FreshSeed() {
  std::uint64_t x = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  x ^= static_cast<std::uint64_t>(::getpid()) << 32;
  // random_device may throw when the system offers no entropy source; the catch below then leaves
  // x as the clock and process id made it.
  try {
    std::random_device entropy;
    x ^= (static_cast<std::uint64_t>(entropy()) << 16) ^ entropy();
  } catch (const std::exception&) {  // no entropy source: the clock and the process suffice
  }
  x ^= x >> 33;  // splitmix64 finaliser: every input bit reaches every output bit
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  // x % 2147483646 lies in 0..2147483645, so adding 1 gives 1..2147483646, positive and inside the
  // seed setting's range.
  return static_cast<int>(x % 2147483646u) + 1;
}
