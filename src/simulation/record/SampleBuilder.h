#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Simulation;
class Region;

// The one way a sample is built from formulas, as the composition and sample editors build it:
// used by the runner's `new`, QuickRun, the tests and the desktop's editors.

/// One layer or grain: name (the formula when empty), chemical formula, density (g/cm³; 0 or
/// less derives it from the elements' densities) and thickness (nm; ignored for a substrate).
struct SampleLayer {
  std::string name;
  std::string formula;
  double density = 0.0;
  double thickness = 0.0;
};

/// A region of `layer`: its elements from the formula (with the settings' ionisation-potential
/// model), their elastic tables loaded where this installation has them, its density, its
/// colour by `index`, and its status: 0 with an unknown element (or none), 2 when the settings'
/// models need tables that are missing, else 1.
std::unique_ptr<Region> BuildRegion(const SampleLayer& layer, const Simulation& settings,
                                    int index);

/// Replaces the sample of `settings` by the layers (top first) or grains (left to right) and
/// lays them out; the sample check's message when it cannot be run (the sample is then left
/// built but not laid out), nothing when it can.
std::optional<std::string> BuildSample(Simulation& settings, const std::vector<SampleLayer>& layers,
                                       int kind, bool substrate, double grainThickness);
