#include "runner/NewCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/Composition.h"
#include "models/SelectModels.h"
#include "simulation/DocumentCore.h"
#include "simulation/DocumentFile.h"

namespace {

double Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  }
  return value;
}

double Positive(const std::string& option, const std::string& text) {
  const double value = Number(option, text);
  if (value <= 0) throw std::invalid_argument(option + " must be positive, not \"" + text + "\"");
  return value;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

int Code(const std::string& option, const std::string& name,
         const std::map<std::string, int>& codes) {
  const auto found = codes.find(name);
  if (found != codes.end()) return found->second;
  std::string known;
  for (const auto& [key, code] : codes) known += (known.empty() ? "" : ", ") + key;
  throw std::invalid_argument(option + " takes one of " + known + ", not \"" + name + "\"");
}

struct Layer {
  std::string formula;
  double thickness;
  double density;
};

}  // namespace

int NewCommand(int argc, char** argv) {
  try {
    if (argc < 3 || std::string(argv[2]).rfind("--", 0) == 0) {
      throw std::invalid_argument("new needs the name of the settings file to write");
    }
    const std::string output = argv[2];
    auto first = std::make_unique<Simulation>();
    Simulation& s = *first;
    std::vector<Layer> layers;
    bool substrate = false, grains = false;
    double grainThickness = 1e9;
    for (int i = 3; i < argc; ++i) {
      const std::string option = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
        return argv[++i];
      };
      if (option == "--layer") {
        const std::vector<std::string> parts = Split(value());
        if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) {
          throw std::invalid_argument("--layer takes FORMULA:THICKNESS_NM[:DENSITY]");
        }
        layers.push_back({parts[0], Positive("--layer thickness", parts[1]),
                          parts.size() == 3 ? Positive("--layer density", parts[2]) : 0.0});
      } else if (option == "--substrate") {
        substrate = true;
      } else if (option == "--grains") {
        grains = true;
      } else if (option == "--grain-thickness") {
        grainThickness = Positive(option, value());
      } else if (option == "--energy") {
        s.startEnergy = Positive(option, value());
        s.multipleEnergies = 0;
      } else if (option == "--energies") {
        const std::vector<std::string> parts = Split(value());
        if (parts.size() != 3) throw std::invalid_argument("--energies takes START:END:STEP");
        s.startEnergy = Positive(option, parts[0]);
        s.endEnergy = Positive(option, parts[1]);
        s.energyStep = Positive(option, parts[2]);
        s.multipleEnergies = 1;
      } else if (option == "--electrons") {
        const double n = Positive(option, value());
        if (n > 1e9 || n != std::floor(n)) throw std::invalid_argument("--electrons: 1 … 1e9");
        s.electronCount = static_cast<int>(n);
      } else if (option == "--tilt") {
        s.tiltDegrees = Number(option, value());
      } else if (option == "--beam-radius") {
        s.beamRadius = Number(option, value());
        if (s.beamRadius < 0) throw std::invalid_argument("--beam-radius cannot be negative");
      } else if (option == "--line-scan") {
        const std::vector<std::string> parts = Split(value());
        if (parts.size() != 3) throw std::invalid_argument("--line-scan takes FROM:TO:STEP");
        s.scanFrom = Number(option, parts[0]);
        s.scanTo = Number(option, parts[1]);
        s.scanStep = Positive(option, parts[2]);
        s.lineScan = 1;
      } else if (option == "--min-energy") {
        s.minimumEnergy = Positive(option, value());
      } else if (option == "--take-off") {
        s.takeOffAngle = Number(option, value());
      } else if (option == "--no-xray") {
        s.generateXRay = 0;
      } else if (option == "--no-depos") {
        s.deposEnabled = 0;
      } else if (option == "--no-histograms") {
        for (DistributionSettings& kind : s.distributionSettings) kind.enabled = 0;
        s.dncrEnabled = 0;
      } else if (option == "--elastic") {
        s.totalCrossSectionModel = s.partialCrossSectionModel = Code(
            option, value(),
            {{"mott-interpolation", 0}, {"mott-equation", 1}, {"browning", 2}, {"rutherford", 3}});
      } else if (option == "--energy-loss") {
        s.energyLossModel = Code(option, value(), {{"joy-luo", 0}, {"bethe", 1}});
      } else if (option == "--potential") {
        s.ionisationPotentialModel =
            Code(option, value(), {{"joy-luo", 0}, {"berger-seltzer", 1}, {"ph", 2}});
      } else if (option == "--rng") {
        s.randomGenerator = Code(option, value(), {{"press", 0}, {"twister", 1}});
      } else if (option == "--direction") {
        s.directionCosineModel = Code(option, value(), {{"soum", 0}, {"varnet", 1}});
      } else if (option == "--ionisation") {
        s.ionisationCrossSectionModel = Code(
            option, value(),
            {{"pouchou", 0}, {"brown-powell", 1}, {"casnati", 2}, {"gryzinsky", 3}, {"jakoby", 4}});
      } else {
        throw std::invalid_argument("unknown option " + option);
      }
    }
    if (s.multipleEnergies && s.endEnergy < s.startEnergy) {
      throw std::invalid_argument("--energies: the end energy is below the start");
    }
    SelectModels(s);

    // The sample, as the composition and sample editors build it.
    const bool needsTables = s.totalCrossSectionModel == 0 || s.partialCrossSectionModel == 0;
    std::vector<double> thicknesses;
    for (const Layer& layer : layers) {
      auto region = std::make_unique<Region>();
      region->name = layer.formula;
      DefineElementsFromFormula(*region, layer.formula, s, layer.density > 0);
      if (layer.density > 0) {
        region->density = layer.density;
        region->userDefinedDensity = 1;
      }
      region->status = region->elements.empty() ? 0 : 1;
      for (Element_Info& element : region->elements) {
        if (element.density == -1.0) region->status = 0;
        if (region->status == 1 && element.LoadFich() != Element_Info::Loaded && needsTables) {
          region->status = 2;
        }
      }
      region->colourIndex = static_cast<int>(s.regions.size() % 7);
      region->colour = RegionColour(region->colourIndex);
      thicknesses.push_back(layer.thickness);
      s.regions.push_back(std::move(region));
    }
    if (auto problem = Validate(s)) {
      std::fprintf(stderr, "rozudorod-run: %s\n", problem->c_str());
      return 1;
    }
    LayOut(s, thicknesses, grains ? GrainBoundary : MultiLayer, substrate, grainThickness);

    DocumentCore document(std::move(first));
    SetSaveFlagsForPath(document.First(), output);
    std::string error;
    if (!SaveDocumentFile(document, output, &error)) {
      std::fprintf(stderr, "rozudorod-run: %s\n", error.c_str());
      return 1;
    }
    return 0;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.what());
    return 2;
  }
}
