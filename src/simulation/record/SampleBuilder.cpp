/*
 * Builds a sample's regions from formula layers: each region gets its elements, density, status
 * and colour. The whole sample is then validated and is laid out into bounds only if that check
 * passes.
 */
#include "simulation/record/SampleBuilder.h"

#include <utility>

#include "models/Composition.h"
#include "simulation/record/Region.h"
#include "simulation/record/simul.h"

std::unique_ptr<Region> BuildRegion(const SampleLayer& layer, const Simulation& settings,
                                    int index) {
  auto region = std::make_unique<Region>();
  region->name = layer.name.empty() ? layer.formula : layer.name;
  // Only a positive density overrides the elements' values, and it is then flagged as
  // user-defined.
  const bool userDensity = layer.density > 0;
  DefineElementsFromFormula(*region, layer.formula, settings, userDensity);
  if (userDensity) {
    region->density = layer.density;
    region->userDefinedDensity = 1;
  }
  const bool needsTables =
      settings.totalCrossSectionModel == 0 || settings.partialCrossSectionModel == 0;
  region->status = region->elements.empty() ? 0 : 1;
  for (Element_Info& element : region->elements) {
    // An element with density -1 sets status 0, which also stops the table loading below.
    if (element.density == -1.0) region->status = 0;
  }
  for (Element_Info& element : region->elements) {
    if (region->status == 0) break;
    // A table that fails to load only matters when a cross-section model needs tables; status 2
    // stays once set.
    if (element.LoadFich() != Element_Info::Loaded && needsTables) region->status = 2;
  }
  region->colourIndex = index % 7;
  region->colour = RegionColour(region->colourIndex);
  return region;
}

std::optional<std::string> BuildSample(Simulation& settings, const std::vector<SampleLayer>& layers,
                                       int kind, bool substrate, double grainThickness) {
  // Any previous sample is freed first, even if validation later fails.
  settings.regions.clear();
  std::vector<double> thicknesses;
  int index = 0;
  for (const SampleLayer& layer : layers) {
    settings.regions.push_back(BuildRegion(layer, settings, index++));
    thicknesses.push_back(layer.thickness);
  }
  if (auto problem = Validate(settings)) return problem;
  LayOut(settings, thicknesses, kind, substrate, grainThickness);
  return std::nullopt;
}
