/*
 * Implements the info subcommand. It loads a settings, results or backup file and prints the first
 * node's settings and sample and every point's results, either as plain text or as one JSON
 * object. Separate helpers build that object's settings, regions, points and units members. The
 * points are walked along the chain after First(), in the same order and numbering export uses.
 * Backscatter coefficients carry binomial standard errors in both outputs. A damaged file is still
 * printed as far as it was read, then reported and answered with kExitBadFile.
 */
#include "runner/InfoCommand.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "models/SelectModels.h"
#include "results/TextExport.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/record/DocumentCore.h"

namespace {

using nlohmann::json;

// These are the names for indexes 0, 1 and 2 of every per-line array, in the K, LIII, MV order the
// Units strings state.
constexpr const char* kLineNames[3] = {"K", "LIII", "MV"};
// The order must match the codes array in Settings, which is indexed in parallel.
constexpr const char* kModelFields[] = {
    "totalCrossSectionModel",     "partialCrossSectionModel", "energyLossModel",
    "ionisationPotentialModel",   "randomGenerator",          "directionCosineModel",
    "ionisationCrossSectionModel"};

// Binomial standard error of a fraction of n electrons.
double StandardError(double fraction, double n) {
  // For example, a fraction of 0.3 over 1000 electrons gives sqrt(0.21 / 1000) ≈ 0.0145. max
  // guards against a fraction just outside [0, 1], and n = 0 yields 0.
  return n > 0 ? std::sqrt(std::max(0.0, fraction * (1 - fraction)) / n) : 0.0;
}

json Settings(const Simulation& s) {
  // status is one char, wrapped as a one-character string so JSON shows the letter. runSeed is
  // microReserved truncated to long long, the value PrintText prints as Seed.
  json j = {{"status", std::string(1, s.status)},
            {"startEnergy", s.startEnergy},
            {"endEnergy", s.endEnergy},
            {"energyStep", s.energyStep},
            {"multipleEnergies", s.multipleEnergies},
            {"electronCount", s.electronCount},
            {"tiltDegrees", s.tiltDegrees},
            {"beamRadius", s.beamRadius},
            {"lineScan", s.lineScan},
            {"scanFrom", s.scanFrom},
            {"scanTo", s.scanTo},
            {"scanStep", s.scanStep},
            {"minimumEnergy", s.minimumEnergy},
            {"sampleKind", s.sampleKind},
            {"sampleBottom", s.sampleBottom},
            {"lateralLimit", s.lateralLimit},
            {"generateXRay", s.generateXRay},
            {"takeOffAngle", s.takeOffAngle},
            {"deposEnabled", s.deposEnabled},
            {"trajectoryRetention", s.trajectoryRetention},
            {"displayedTrajectories", s.displayedTrajectories},
            {"conservePointData", s.conservePointData},
            {"backupMinutes", s.backupMinutes},
            {"seed", s.seed},
            {"runSeed", static_cast<long long>(s.microReserved)}};
  json models = json::object();
  const int codes[] = {
      s.totalCrossSectionModel,     s.partialCrossSectionModel, s.energyLossModel,
      s.ionisationPotentialModel,   s.randomGenerator,          s.directionCosineModel,
      s.ionisationCrossSectionModel};
  // Each model appears twice: as a bare code at the top level, and under models with the label
  // ModelLabel gives it.
  for (std::size_t i = 0; i < std::size(kModelFields); ++i) {
    j[kModelFields[i]] = codes[i];
    models[kModelFields[i]] = {{"code", codes[i]}, {"name", ModelLabel(kModelFields[i], codes[i])}};
  }
  j["models"] = models;
  return j;
}

json Regions(const Simulation& s) {
  json regions = json::array();
  for (const Region& region : s.regions) {
    json elements = json::array();
    for (const Element_Info& e : region.elements) {
      // symbol is a character array, and data() reads it up to its first null.
      elements.push_back({{"symbol", std::string(e.symbol.data())},
                          {"z", e.z},
                          {"atomicWeight", e.atomicWeight},
                          {"density", e.density},
                          {"weightFraction", e.weightFraction},
                          {"atomicFraction", e.atomicFraction},
                          {"atomCount", e.atomCount},
                          {"ionisationPotential", e.ionisationPotential},
                          {"lineEnergy", e.lineEnergy},
                          {"edgeEnergy", e.edgeEnergy}});
    }
    regions.push_back({{"name", Utf8(region.name)},
                       {"status", region.status},
                       {"density", region.density},
                       {"lowerBound", region.lowerBound},
                       {"upperBound", region.upperBound},
                       {"savedBound", region.savedBound},
                       {"colour", region.colour},
                       {"elements", elements}});
  }
  return regions;
}

// An element's X-ray results by line: totals, and the depth and radial arrays when it has them.
json XRayLines(const Element_Info& e) {
  json lines = json::object();
  for (std::size_t line = 0; line < 3; ++line) {
    // Standard errors are intensity times relative error, so 0.02 photons with a relative error of
    // 0.05 gives 0.001.
    json entry = {{"generated", e.generatedIntensity[line]},
                  {"generated_stderr", e.generatedIntensity[line] * e.generatedRelativeError[line]},
                  {"emitted", e.emittedIntensity[line]},
                  {"emitted_stderr", e.emittedIntensity[line] * e.emittedRelativeError[line]}};
    // The depth and radial arrays are added only when the element holds them, so readers must
    // treat these keys as optional.
    if (e.HasXRayArrays()) {
      entry["depthGenerated"] = e.depthGenerated[line];
      entry["depthEmitted"] = e.depthEmitted[line];
      entry["radialGenerated"] = e.radialGenerated[line];
      entry["radialEmitted"] = e.radialEmitted[line];
    }
    lines[kLineNames[line]] = entry;
  }
  return lines;
}

json Points(DocumentCore& document) {
  json points = json::array();
  for (const Simulation* p = document.First().next; p; p = p->next) {
    json elements = json::array();
    for (const Region& region : p->regions) {
      for (const Element_Info& e : region.elements) {
        // An element held by several regions appears once per region here, while xray_by_symbol
        // below sums the regions.
        elements.push_back({{"symbol", std::string(e.symbol.data())},
                            {"region", Utf8(region.name)},
                            {"generated", e.generatedIntensity},
                            {"emitted", e.emittedIntensity},
                            {"lines", XRayLines(e)}});
      }
    }
    json bySymbol = json::array();
    for (const XRayTotals& totals : XRayTotalsBySymbol(*p)) {
      bySymbol.push_back({{"symbol", totals.symbol},
                          {"generated", totals.generated},
                          {"generated_stderr", totals.generatedError},
                          {"emitted", totals.emitted},
                          {"emitted_stderr", totals.emittedError}});
    }
    const double n = p->electronsSimulated;
    json point = {{"energy_keV", p->beamEnergy},
                  {"beam_x_nm", p->beamX},
                  {"electrons", p->electronsSimulated},
                  {"backscatter_coefficient", p->backscatterCoefficient},
                  {"backscatter_coefficient_stderr", StandardError(p->backscatterCoefficient, n)},
                  {"xray_depth_step_nm", p->xrayDepthStep},
                  {"elements", elements},
                  {"xray_by_symbol", bySymbol}};
    // The histograms the point holds, by the names `export histogram:TITLE` takes.
    json histograms = json::object();
    // Empty slots are skipped. Keys are slot names, and the title member is what export's
    // FindHistogram matches.
    p->ForEachHistogram([&](HistogramSlot slot, const std::unique_ptr<Distribution>& h) {
      if (h) {
        histograms[PointResults::SlotName(slot)] = {
            {"title", Utf8(h->title)}, {"bins", h->BinCount()}, {"hits", h->hitCount}};
      }
    });
    point["histograms"] = histograms;
    // Only points holding line-scan results get line_scan. beam_x_nm is rebuilt from each index
    // with LineScanPosition and pairs with beByPosition by position.
    if (!p->beByPosition.empty()) {
      json positions = json::array();
      for (std::size_t i = 0; i < p->beByPosition.size(); ++i) {
        positions.push_back(p->LineScanPosition(static_cast<int>(i)));
      }
      point["line_scan"] = {{"beam_x_nm", positions}, {"backscatter_coefficient", p->beByPosition}};
    }
    points.push_back(point);
  }
  return points;
}

json Units() {
  return {{"startEnergy", "keV"},
          {"endEnergy", "keV"},
          {"energyStep", "keV"},
          {"minimumEnergy", "keV"},
          {"tiltDegrees", "degree"},
          {"takeOffAngle", "degree"},
          {"beamRadius", "nm"},
          {"scanFrom", "nm"},
          {"scanTo", "nm"},
          {"scanStep", "nm"},
          {"sampleBottom", "nm"},
          {"lateralLimit", "nm"},
          {"lowerBound", "nm"},
          {"upperBound", "nm"},
          {"savedBound", "nm"},
          {"density", "g/cm3"},
          {"atomicWeight", "g/mol"},
          {"ionisationPotential", "keV"},
          {"lineEnergy", "keV"},
          {"edgeEnergy", "keV"},
          {"backupMinutes", "minute"},
          {"generated", "photons/(sr electron), K LIII MV"},
          {"generated_stderr", "standard error of generated, from 10 batches of electrons"},
          {"emitted", "photons/(sr electron) reaching the detector, K LIII MV"},
          {"depthGenerated", "phi(rho z) per slice of xray_depth_step_nm"},
          {"radialGenerated", "per nm2 and electron, rings of xray_depth_step_nm"}};
}

// Settings and regions come from the first node. Then each point gets one line, numbered from 0 as
// export --point counts.
void PrintText(DocumentCore& document) {
  const Simulation& f = document.First();
  std::printf("File: %s\n", document.path.c_str());
  std::printf("Status: %c\n", f.status);
  std::printf("Beam: %g keV", f.startEnergy);
  if (f.multipleEnergies) std::printf(" to %g keV in steps of %g keV", f.endEnergy, f.energyStep);
  std::printf(", %d electrons per point, tilt %g deg, radius %g nm\n", f.electronCount,
              f.tiltDegrees, f.beamRadius);
  if (f.lineScan) {
    std::printf("Line scan: x = %g to %g nm, step %g nm\n", f.scanFrom, f.scanTo, f.scanStep);
  }
  // A microReserved below 1 is taken as no recorded seed and nothing is printed.
  if (f.microReserved >= 1) std::printf("Seed: %.0f\n", f.microReserved);
  // sampleKind 1 prints as a grain boundary; every other value prints as multi-layer.
  std::printf("Sample (%s):\n", f.sampleKind == 1 ? "grain boundary" : "multi-layer");
  for (const Region& region : f.regions) {
    std::printf("  %s: %g to %g nm, %g g/cm3,", region.name.c_str(), region.lowerBound,
                region.upperBound, region.density);
    for (const Element_Info& e : region.elements) {
      std::printf(" %s %.4f", e.symbol.data(), e.weightFraction);
    }
    std::printf("\n");
  }
  int index = 0;
  for (Simulation* p = document.First().next; p; p = p->next, ++index) {
    std::printf(
        "Point %d: %g keV, x %g nm, %d electrons, backscattering coefficient %.6f +- %.6f\n", index,
        p->beamEnergy, p->beamX, p->electronsSimulated, p->backscatterCoefficient,
        StandardError(p->backscatterCoefficient, p->electronsSimulated));
    // By element, summed over the regions that hold it.
    for (const XRayTotals& e : XRayTotalsBySymbol(*p)) {
      // Elements with no generated intensity on any line are skipped, along with their error line.
      if (e.generated[0] == 0 && e.generated[1] == 0 && e.generated[2] == 0) continue;
      std::printf("  %s generated K %g LIII %g MV %g, emitted K %g LIII %g MV %g\n",
                  e.symbol.c_str(), e.generated[0], e.generated[1], e.generated[2], e.emitted[0],
                  e.emitted[1], e.emitted[2]);
      std::printf(
          "  %s standard errors: generated K %.2g LIII %.2g MV %.2g, emitted K %.2g "
          "LIII %.2g MV %.2g\n",
          e.symbol.c_str(), e.generatedError[0], e.generatedError[1], e.generatedError[2],
          e.emittedError[0], e.emittedError[1], e.emittedError[2]);
    }
  }
}

struct InfoOptions {
  std::string file;
  bool json = false;
};

int RunInfo(const InfoOptions& o) {
  if (std::filesystem::is_directory(o.file)) {
    Complain(o.file + " is a folder, not a simulation file");
    return kExitBadFile;
  }
  DocumentCore document;
  LoadReport report;
  // Each load message is forwarded to Complain, prefixed with the file and the message's caption.
  const int code = LoadDocumentFile(
      o.file, document,
      [&](const std::string& text, const std::string& caption) {
        Complain(o.file + ": " + caption + ": " + text);
      },
      &report);
  if (code != 0) {
    // A negative code means the file could not be opened; a positive one means its content could
    // not be read.
    Complain(o.file + ": " +
             (code < 0 ? "cannot open the file" : "not a readable simulation file"));
    return kExitBadFile;
  }
  // A damaged file shows what could be read, says that it is damaged, and fails.
  if (!o.json) {
    PrintText(document);
  } else {
    json j = {{"file", Utf8(o.file)},
              {"settings", Settings(document.First())},
              {"regions", Regions(document.First())},
              {"points", Points(document)},
              {"units", Units()}};
    // The damaged member is present only when the file is damaged.
    if (report.Damaged()) j["damaged"] = report.Describe();
    // error_handler_t::replace substitutes invalid UTF-8 instead of throwing, so odd names still
    // print.
    std::printf("%s\n", j.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  }
  if (report.Damaged()) {
    Complain(o.file + ": " + report.Describe());
    return kExitBadFile;
  }
  return 0;
}

}  // namespace

RunnerCommand AddInfoCommand(CLI::App& runner) {
  auto o = std::make_shared<InfoOptions>();
  CLI::App* app = runner.add_subcommand(
      "info", "Prints a file's settings, sample and points (one JSON object with --json).");
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->add_option("FILE", o->file, "a settings, results or backup file")->required();
  app->add_flag("--json", o->json, "print one JSON object (units in its \"units\" member)");
  // The shared options are filled during parsing and read when the callback runs.
  return {app, [o] { return RunInfo(*o); }};
}
