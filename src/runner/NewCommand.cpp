/*
 * Registers the `new` command, whose options CLI11 writes into one shared NewOptions, and the
 * callback that turns them into a settings file. Numeric options go straight into NewSettings and
 * are checked by validators built from the named setting descriptions. Layers, the energy series
 * and the line scan arrive as text and are parsed only when the command runs. RunNew then builds
 * the first Simulation from the settings, notes any layer whose density was derived, and saves it
 * as a document at the output path. Bad input raises std::invalid_argument, while a sample that
 * cannot be built or a failed save returns kExitBadFile.
 */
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
#include "simulation/io/DocumentFile.h"
#include "simulation/io/NewSettings.h"
#include "simulation/io/Presets.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"

namespace {

// CLI11 fills this during parsing and RunNew reads it afterwards; the text fields stay raw until
// then, and the three no-flags are inverted into the settings there.
struct NewOptions {
  std::string output;
  std::vector<std::string> layers;
  // An empty string means the option was not given, and RunNew then leaves the settings' own
  // energies or line scan untouched.
  std::string energies, lineScan;
  bool noXRay = false, noDepos = false, noHistograms = false, force = false;
  NewSettings settings;
};

// "FORMULA:THICKNESS_NM[:DENSITY]" as a layer named after its formula.
SampleLayer ParseLayer(const std::string& text) {
  // Splits at every colon and keeps empty pieces: "Fe:" gives {"Fe", ""}, which the number check
  // then rejects, and "a:b:c:d" gives four parts, which the count check rejects.
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    // With no colon left, the length passed is npos, so substr takes the rest of the text.
    parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    throw std::invalid_argument("--layer takes FORMULA:THICKNESS_NM[:DENSITY], not \"" + text +
                                "\"");
  }
  // The formula is checked before either number, so a bad formula is the error reported even when
  // the numbers are bad too.
  if (auto problem = FormulaProblem(parts[0])) throw std::invalid_argument("--layer: " + *problem);
  // Accepts a string only if strtod reads all of it as a finite number in (0, 1e12]: "5nm" fails
  // on its trailing text, "0" and "-3" fail on their value, and "" fails before strtod's result
  // matters.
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
  // Braced initialisation evaluates left to right, so when both numbers are bad the density's
  // error is the one thrown; without a third part the density is 0.0.
  return {parts[0], parts[0], parts.size() == 3 ? positive(parts[2], "density (g/cm3)") : 0.0,
          positive(parts[1], "thickness (nm)")};
}

int RunNew(NewOptions& o, bool energyGiven) {
  namespace fs = std::filesystem;
  // Checked first, so nothing is parsed or built when the output exists and --force is absent.
  if (fs::exists(o.output) && !o.force) {
    throw std::invalid_argument(o.output + " exists already; give --force to replace it");
  }
  NewSettings& settings = o.settings;
  if (!o.energies.empty()) {
    if (energyGiven) throw std::invalid_argument("give either --energy or --energies");
    settings.energies = ParseTriple("--energies", o.energies);
  }
  if (!o.lineScan.empty()) settings.lineScan = ParseTriple("--line-scan", o.lineScan);
  // Cleared before appending, so the sample holds only the command line's layers, in the order
  // given, whatever the defaults held.
  settings.layers.clear();
  for (const std::string& text : o.layers) settings.layers.push_back(ParseLayer(text));
  settings.xray = !o.noXRay;
  settings.depos = !o.noDepos;
  settings.histograms = !o.noHistograms;
  // std::invalid_argument passes on to the caller unchanged, while a std::runtime_error from
  // building means the sample cannot be run; it is reported and ends the command with
  // kExitBadFile.
  std::unique_ptr<Simulation> first;
  try {
    first = MakeFirstSimulation(settings);
  } catch (const std::invalid_argument&) {
    throw;
  } catch (const std::runtime_error& problem) {  // a sample that cannot be run
    Complain(problem.what());
    return kExitBadFile;
  }
  // Each region whose density was derived gets a note on stdout naming the layer, so the user can
  // supply the real density; this does not change the exit code.
  for (const Region* region : DerivedDensities(*first)) {
    std::printf(
        "note: layer %s: density %.4g g/cm3 derived from its elements' densities; "
        "give the real one as --layer %s:THICKNESS:DENSITY\n",
        region->name.c_str(), region->density, region->name.c_str());
  }
  // The document takes ownership of the simulation; `first` is empty after the move, so later code
  // reaches it only through document.First().
  DocumentCore document(std::move(first));
  SetSaveFlagsForPath(document.First(), o.output);
  std::string error;
  if (!SaveDocumentFile(document, o.output, &error)) {
    Complain(error);
    return kExitBadFile;
  }
  return 0;
}

/// The check of a numeric option, from its one description.
CLI::Validator RangeOf(const char* name) {
  // A setting flagged whole gets an integer range check; any other setting gets a real range check
  // whose low and high ends may each be open.
  const NumberSetting& r = NumberSettingNamed(name);
  return r.whole ? WholeWithin(r.low, r.high) : Within(r.low, r.high, r.openLow, r.openHigh);
}

}  // namespace

// The options live in a shared_ptr so that the returned callback, which outlives this call, still
// reaches the values CLI11 writes while parsing.
RunnerCommand AddNewCommand(CLI::App& runner) {
  auto o = std::make_shared<NewOptions>();
  NewSettings& n = o->settings;  // its defaults are those of a new Simulation
  CLI::App* app = runner.add_subcommand(
      "new", "Writes a settings file: layers top first (or grains left to right), beam, models.");
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->add_option("OUT.sim", o->output, "the settings file to write")->required();
  // TakeAll overrides the command's TakeLast default, so every --layer is kept, in the order
  // given.
  app->add_option("--layer", o->layers,
                  "a layer or grain as FORMULA:THICKNESS_NM[:DENSITY_G_CM3], top first; without "
                  "a density a compound's is derived from its elements")
      ->type_name("FORMULA:NM[:G/CM3]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->required();
  app->add_flag("--substrate", n.substrate, "the last layer extends without end");
  app->add_flag("--grains", n.grains, "grains side by side instead of layers");
  app->add_option("--grain-thickness", n.grainThickness, "depth of the grains (nm)")
      ->check(RangeOf("grain_thickness"))
      ->capture_default_str();
  // The option pointer is kept so that --energies can exclude it and the callback can later ask
  // whether it was given.
  CLI::Option* energy = app->add_option("--energy", n.energy, "beam energy (keV)")
                            ->check(RangeOf("energy"))
                            ->capture_default_str();
  app->add_option("--energies", o->energies,
                  "a series of beam energies START:END:STEP (keV), END included")
      ->type_name("START:END:STEP")
      ->excludes(energy);
  app->add_option("--electrons", n.electrons, "electrons per point")
      ->check(RangeOf("electrons"))
      ->capture_default_str();
  app->add_option("--tilt", n.tilt, "specimen tilt (degrees)")
      ->check(RangeOf("tilt"))
      ->capture_default_str();
  app->add_option("--beam-radius", n.beamRadius, "beam radius (nm)")
      ->check(RangeOf("beam_radius"))
      ->capture_default_str();
  app->add_option("--line-scan", o->lineScan,
                  "beam positions along x FROM:TO:STEP (nm): FROM, FROM+STEP, ... up to TO")
      ->type_name("FROM:TO:STEP");
  app->add_option("--min-energy", n.minimumEnergy,
                  "energy at which an electron is no longer followed (keV), below the beam's")
      ->check(RangeOf("min_energy"))
      ->capture_default_str();
  app->add_option("--take-off", n.takeOff, "X-ray detector take-off angle (degrees)")
      ->check(RangeOf("take_off"))
      ->capture_default_str();
  app->add_flag("--no-xray", o->noXRay, "collect no X-rays");
  app->add_flag("--no-depos", o->noDepos, "collect no energy deposition grid");
  app->add_flag("--no-histograms", o->noHistograms, "collect no histograms");
  app->add_option("--elastic", n.elastic, "elastic cross sections")
      ->check(CLI::IsMember(ModelSettingNamed("elastic").choices))
      ->capture_default_str();
  app->add_option("--energy-loss", n.energyLoss, "stopping power")
      ->check(CLI::IsMember(ModelSettingNamed("energy_loss").choices))
      ->capture_default_str();
  app->add_option("--potential", n.potential, "mean ionisation potential")
      ->check(CLI::IsMember(ModelSettingNamed("potential").choices))
      ->capture_default_str();
  app->add_option("--rng", n.rng, "random number generator")
      ->check(CLI::IsMember(ModelSettingNamed("rng").choices))
      ->capture_default_str();
  app->add_option("--direction", n.direction, "direction cosines")
      ->check(CLI::IsMember(ModelSettingNamed("direction").choices))
      ->capture_default_str();
  app->add_option("--ionisation", n.ionisation, "ionisation cross section")
      ->check(CLI::IsMember(ModelSettingNamed("ionisation").choices))
      ->capture_default_str();
  app->add_option("--seed", n.seed,
                  "seed of the run's random numbers (default: a fresh one at each run)")
      ->check(RangeOf("seed"));
  app->add_flag("--force", o->force, "replace OUT.sim when it exists");
  // energy->count() is read when the callback runs, after parsing, so it reflects whether --energy
  // appeared on the command line.
  return {app, [o, energy] { return RunNew(*o, energy->count() > 0); }};
}
