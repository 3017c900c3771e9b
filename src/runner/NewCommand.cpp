#include "runner/NewCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "models/Composition.h"
#include "models/SelectModels.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/Presets.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/SampleBuilder.h"

namespace {

// The most points a settings file may ask for: energies times line-scan positions.
constexpr double kMostPoints = 100000;
// Beam energies the physics is meant for (keV).
constexpr double kHighestEnergy = 1000.0;

struct NewOptions {
  std::string output;
  std::vector<std::string> layers;
  bool substrate = false, grains = false, force = false;
  double grainThickness = 1e9;
  double energy = 20.0;
  std::string energies, lineScan;
  double electrons = 200;
  double tilt = 0.0, beamRadius = 10.0, minimumEnergy = 0.05, takeOff = 40.0;
  bool noXRay = false, noDepos = false, noHistograms = false;
  std::string elastic = "mott-interpolation", energyLoss = "joy-luo", potential = "joy-luo",
              rng = "press", direction = "varnet", ionisation = "casnati";
  long long seed = 0;
};

// "FORMULA:THICKNESS_NM[:DENSITY]" as a layer named after its formula.
SampleLayer ParseLayer(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    throw std::invalid_argument("--layer takes FORMULA:THICKNESS_NM[:DENSITY], not \"" + text +
                                "\"");
  }
  if (auto problem = FormulaProblem(parts[0])) throw std::invalid_argument("--layer: " + *problem);
  auto positive = [&](const std::string& value, const char* what) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(number) || number <= 0 || number > 1e12) {
      throw std::invalid_argument(std::string("--layer ") + what +
                                  " needs a number above 0 (and at most 1e12), not \"" + value +
                                  "\"");
    }
    return number;
  };
  return {parts[0], parts[0], parts.size() == 3 ? positive(parts[2], "density (g/cm3)") : 0.0,
          positive(parts[1], "thickness (nm)")};
}

int ModelCode(const std::string& name, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return 0;  // the option's check has refused anything else
}

const std::vector<std::string> kElastic = {"mott-interpolation", "mott-equation", "browning",
                                           "rutherford"};
const std::vector<std::string> kEnergyLoss = {"joy-luo", "bethe"};
const std::vector<std::string> kPotential = {"joy-luo", "berger-seltzer", "ph"};
const std::vector<std::string> kRng = {"press", "twister"};
const std::vector<std::string> kDirection = {"soum", "varnet"};
const std::vector<std::string> kIonisation = {"pouchou", "brown-powell", "casnati", "gryzinsky",
                                              "jakoby"};

int RunNew(const NewOptions& o, bool energyGiven) {
  namespace fs = std::filesystem;
  if (fs::exists(o.output) && !o.force) {
    throw std::invalid_argument(o.output + " exists already; give --force to replace it");
  }
  auto first = NewFirstSimulation();
  Simulation& s = *first;
  s.startEnergy = o.energy;
  s.multipleEnergies = 0;
  double energyCount = 1;
  if (!o.energies.empty()) {
    if (energyGiven) throw std::invalid_argument("give either --energy or --energies");
    const auto [start, end, step] = ParseTriple("--energies", o.energies);
    if (!(start > 0) || end > kHighestEnergy || !(step > 0)) {
      throw std::invalid_argument(
          "--energies needs energies above 0 and up to 1000 keV and a "
          "step above 0, not \"" +
          o.energies + "\"");
    }
    if (end < start) {
      throw std::invalid_argument("--energies: the end energy " + CLI::detail::to_string(end) +
                                  " keV is below the start " + CLI::detail::to_string(start) +
                                  " keV (a series runs upwards)");
    }
    s.startEnergy = start;
    s.endEnergy = end;
    s.energyStep = step;
    s.multipleEnergies = 1;
    energyCount = std::floor((end - start) / step + 1 + 1e-9);
  }
  s.minimumEnergy = o.minimumEnergy;
  if (!(s.minimumEnergy < s.startEnergy)) {
    throw std::invalid_argument("--min-energy " + CLI::detail::to_string(o.minimumEnergy) +
                                " keV must lie below the beam energy " +
                                CLI::detail::to_string(s.startEnergy) + " keV");
  }
  double positions = 1;
  if (!o.lineScan.empty()) {
    const auto [from, to, step] = ParseTriple("--line-scan", o.lineScan);
    if (!(step > 0)) throw std::invalid_argument("--line-scan needs a step above 0 nm");
    if (to < from) {
      throw std::invalid_argument(
          "--line-scan: TO lies below FROM (a scan runs from FROM "
          "upwards in steps of STEP)");
    }
    s.scanFrom = from;
    s.scanTo = to;
    s.scanStep = step;
    s.lineScan = 1;
    positions = std::max<double>(s.LineScanCount(), std::floor((to - from) / step + 1 + 1e-9));
  }
  if (energyCount * positions > kMostPoints) {
    char asked[96];
    std::snprintf(asked, sizeof asked, "the series asks for %.0f energies x %.0f positions",
                  energyCount, positions);
    throw std::invalid_argument(std::string(asked) + "; at most 100000 points");
  }
  if (o.layers.empty()) throw std::invalid_argument("give at least one --layer");
  s.electronCount = static_cast<int>(o.electrons);
  s.tiltDegrees = o.tilt;
  s.beamRadius = o.beamRadius;
  s.takeOffAngle = o.takeOff;
  if (o.noXRay) s.generateXRay = 0;
  if (o.noDepos) s.deposEnabled = 0;
  if (o.noHistograms) {
    for (DistributionSettings& kind : s.distributionSettings) kind.enabled = 0;
    s.dncrEnabled = 0;
  }
  s.totalCrossSectionModel = s.partialCrossSectionModel = ModelCode(o.elastic, kElastic);
  s.energyLossModel = ModelCode(o.energyLoss, kEnergyLoss);
  s.ionisationPotentialModel = ModelCode(o.potential, kPotential);
  s.randomGenerator = ModelCode(o.rng, kRng);
  s.directionCosineModel = ModelCode(o.direction, kDirection);
  s.ionisationCrossSectionModel = ModelCode(o.ionisation, kIonisation);
  s.microReserved = static_cast<double>(o.seed);  // the seed the run will use (0: a fresh one)
  SelectModels(s);

  // The sample, as the composition and sample editors build it.
  std::vector<SampleLayer> layers;
  for (const std::string& text : o.layers) layers.push_back(ParseLayer(text));
  if (auto problem = BuildSample(s, layers, o.grains ? GrainBoundary : MultiLayer, o.substrate,
                                 o.grainThickness)) {
    Complain(*problem);
    return kExitBadFile;
  }
  for (const Region& region : s.regions) {
    if (region.userDefinedDensity || region.elements.size() < 2) continue;
    std::printf(
        "note: layer %s: density %.4g g/cm3 derived from its elements' densities; "
        "give the real one as --layer %s:THICKNESS:DENSITY\n",
        region.name.c_str(), region.density, region.name.c_str());
  }

  DocumentCore document(std::move(first));
  SetSaveFlagsForPath(document.First(), o.output);
  std::string error;
  if (!SaveDocumentFile(document, o.output, &error)) {
    Complain(error);
    return kExitBadFile;
  }
  return 0;
}

}  // namespace

RunnerCommand AddNewCommand(CLI::App& runner) {
  auto o = std::make_shared<NewOptions>();
  {  // The defaults are those of a new Simulation.
    const Simulation defaults;
    o->energy = defaults.startEnergy;
    o->electrons = defaults.electronCount;
    o->tilt = defaults.tiltDegrees;
    o->beamRadius = defaults.beamRadius;
    o->minimumEnergy = defaults.minimumEnergy;
    o->takeOff = defaults.takeOffAngle;
    o->elastic = kElastic.at(static_cast<std::size_t>(defaults.totalCrossSectionModel));
    o->energyLoss = kEnergyLoss.at(static_cast<std::size_t>(defaults.energyLossModel));
    o->potential = kPotential.at(static_cast<std::size_t>(defaults.ionisationPotentialModel));
    o->rng = kRng.at(static_cast<std::size_t>(defaults.randomGenerator));
    o->direction = kDirection.at(static_cast<std::size_t>(defaults.directionCosineModel));
    o->ionisation = kIonisation.at(static_cast<std::size_t>(defaults.ionisationCrossSectionModel));
  }
  CLI::App* app = runner.add_subcommand(
      "new", "Writes a settings file: layers top first (or grains left to right), beam, models.");
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->add_option("OUT.sim", o->output, "the settings file to write")->required();
  app->add_option("--layer", o->layers,
                  "a layer or grain as FORMULA:THICKNESS_NM[:DENSITY_G_CM3], top first; without "
                  "a density a compound's is derived from its elements")
      ->type_name("FORMULA:NM[:G/CM3]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->required();
  app->add_flag("--substrate", o->substrate, "the last layer extends without end");
  app->add_flag("--grains", o->grains, "grains side by side instead of layers");
  app->add_option("--grain-thickness", o->grainThickness, "depth of the grains (nm)")
      ->check(Within(0, 1e12, true))
      ->capture_default_str();
  CLI::Option* energy = app->add_option("--energy", o->energy, "beam energy (keV)")
                            ->check(Within(0, kHighestEnergy, true))
                            ->capture_default_str();
  app->add_option("--energies", o->energies,
                  "a series of beam energies START:END:STEP (keV), END included")
      ->type_name("START:END:STEP")
      ->excludes(energy);
  app->add_option("--electrons", o->electrons, "electrons per point")
      ->check(WholeWithin(1, 1e9))
      ->capture_default_str();
  app->add_option("--tilt", o->tilt, "specimen tilt (degrees)")
      ->check(Within(-90, 90, true, true))
      ->capture_default_str();
  app->add_option("--beam-radius", o->beamRadius, "beam radius (nm)")
      ->check(Within(0, 1e9))
      ->capture_default_str();
  app->add_option("--line-scan", o->lineScan,
                  "beam positions along x FROM:TO:STEP (nm): FROM, FROM+STEP, ... up to TO")
      ->type_name("FROM:TO:STEP");
  app->add_option("--min-energy", o->minimumEnergy,
                  "energy at which an electron is no longer followed (keV), below the beam's")
      ->check(Within(0, kHighestEnergy, true))
      ->capture_default_str();
  app->add_option("--take-off", o->takeOff, "X-ray detector take-off angle (degrees)")
      ->check(Within(0, 90, true))
      ->capture_default_str();
  app->add_flag("--no-xray", o->noXRay, "collect no X-rays");
  app->add_flag("--no-depos", o->noDepos, "collect no energy deposition grid");
  app->add_flag("--no-histograms", o->noHistograms, "collect no histograms");
  app->add_option("--elastic", o->elastic, "elastic cross sections")
      ->check(CLI::IsMember(kElastic))
      ->capture_default_str();
  app->add_option("--energy-loss", o->energyLoss, "stopping power")
      ->check(CLI::IsMember(kEnergyLoss))
      ->capture_default_str();
  app->add_option("--potential", o->potential, "mean ionisation potential")
      ->check(CLI::IsMember(kPotential))
      ->capture_default_str();
  app->add_option("--rng", o->rng, "random number generator")
      ->check(CLI::IsMember(kRng))
      ->capture_default_str();
  app->add_option("--direction", o->direction, "direction cosines")
      ->check(CLI::IsMember(kDirection))
      ->capture_default_str();
  app->add_option("--ionisation", o->ionisation, "ionisation cross section")
      ->check(CLI::IsMember(kIonisation))
      ->capture_default_str();
  app->add_option("--seed", o->seed,
                  "seed of the run's random numbers (default: a fresh one at each run)")
      ->check(WholeWithin(1, 2147483647));
  app->add_flag("--force", o->force, "replace OUT.sim when it exists");
  return {app, [o, energy] { return RunNew(*o, energy->count() > 0); }};
}
