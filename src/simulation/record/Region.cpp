/*
 * Lays a sample's regions out from thicknesses and back, finds the region holding a point or lying
 * beyond a bound, checks a sample before a run and deep-copies regions for new points. LayOut
 * writes the bounds and savedBound values that ThicknessesForEditing, RegionOf and NextRegion
 * later read. ThicknessesForEditing also clears savedBound, so calling it twice without a LayOut
 * in between loses the substrate thicknesses.
 */
#include "simulation/record/Region.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"

namespace {

// Only the first "%s" of the format is replaced by the name; a format without one comes back
// unchanged.
std::string FillRegionName(const char* format, const std::string& name) {
  // Region names may be of any length, so the message is built without a fixed buffer.
  std::string message(format);
  const std::size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, name);
  return message;
}

}  // namespace

int RegionColour(int colourIndex) {
  static constexpr std::array<int, 7> kColours = {0x0000FF, 0xFF0000, 0x007700, 0xFF00FF,
                                                  0x007777, 0x777777, 0x770077};
  const int count = static_cast<int>(kColours.size());
  // The double modulo maps any index, negative ones included, into 0–6: -1 gives ((-1 % 7) + 7) %
  // 7 = 6, and 9 gives 2.
  return kColours[static_cast<std::size_t>(((colourIndex % count) + count) % count)];
}

void LayOut(Simulation& simulation, const std::vector<double>& thicknesses, int kind,
            bool useSubstrate, double grainThickness) {
  // Checked before anything is written, so a mismatch leaves the Simulation unchanged.
  if (thicknesses.size() != simulation.regions.size()) {
    throw quorel_error("LayOut: one thickness per region is needed");
  }
  simulation.sampleKind = kind;
  simulation.lateralLimit = SUBSTRATE_EXTENT;

  // Grains are centred on x = 0: thicknesses 100 and 200 give width 300, bounds -150..-50 and
  // -50..150, and lateralLimit 150.
  if (kind == GrainBoundary) {
    double width = 0.0;
    for (double thickness : thicknesses) width += thickness;
    simulation.lateralLimit = width / 2;
    double position = -width / 2;
    std::size_t i = 0;
    for (Region& region : simulation.regions) {
      region.lowerBound = position;
      position += thicknesses[i++];
      region.upperBound = position;
    }
    // A substrate stretches both outer grains to ±SUBSTRATE_EXTENT and keeps their real outer
    // faces in savedBound; with one grain, first and last are the same region, so savedBound ends
    // up holding its lower face.
    if (useSubstrate && !simulation.regions.empty()) {
      simulation.lateralLimit = SUBSTRATE_EXTENT;
      Region* last = simulation.regions.back();
      last->savedBound = last->upperBound;
      last->upperBound = SUBSTRATE_EXTENT;
      Region* first = simulation.regions.front();
      first->savedBound = first->lowerBound;
      first->lowerBound = -SUBSTRATE_EXTENT;
    }
    simulation.sampleBottom = grainThickness;
    return;
  }

  // Layers stack downward from z = 0: thicknesses 10 and 20 give 0..10 and 10..30, so sampleBottom
  // is 30, or 30 + SUBSTRATE_EXTENT when the last layer is a substrate.
  double depth = 0.0;
  std::size_t i = 0;
  for (Region& region : simulation.regions) {
    region.lowerBound = depth;
    depth += thicknesses[i++];
    region.upperBound = depth;
  }
  if (useSubstrate && !simulation.regions.empty()) {
    Region* last = simulation.regions.back();
    last->savedBound = last->upperBound;
    last->upperBound = SUBSTRATE_EXTENT;
    simulation.sampleBottom = depth + SUBSTRATE_EXTENT;
  } else {
    // Without substrate the sample ends exactly at the last layer's lower face, where tracking
    // detects transmission.
    simulation.sampleBottom = depth;
  }
}

EditedThicknesses ThicknessesForEditing(Simulation& simulation) {
  EditedThicknesses edited;
  const bool grains = simulation.sampleKind == GrainBoundary;
  for (Region& region : simulation.regions) {
    double thickness = std::fabs(region.upperBound - region.lowerBound);
    // A nonzero savedBound marks a stretched region: its real thickness runs from savedBound to
    // the bound LayOut left in place, which is the upper one for the first grain and the lower one
    // otherwise.
    if (region.savedBound != 0.0) {
      const bool first = &region == simulation.regions.front();
      thickness = grains && first ? std::fabs(region.savedBound - region.upperBound)
                                  : std::fabs(region.savedBound - region.lowerBound);
      // Cleared here, so a second call before LayOut would measure the stretched bounds instead.
      region.savedBound = 0.0;
      edited.useSubstrate = true;
    }
    edited.thicknesses.push_back(thickness);
  }
  return edited;
}

Region* RegionOf(Simulation& simulation, double x, double z) {
  const bool layers = simulation.sampleKind == MultiLayer;
  const bool grains = simulation.sampleKind == GrainBoundary;
  // Any other sample kind, or a point that matches no region, takes the first region, which is
  // null for an empty sample.
  if (layers || grains) {
    const double c = layers ? z : x;
    for (Region& region : simulation.regions) {
      if (region.lowerBound <= c && c <= region.upperBound) return &region;
    }
  }
  return simulation.regions.front();
}

Region* NextRegion(Simulation& simulation, const Region& region, int side) {
  // The regions lie in list order (top to bottom, left to right): the neighbour beyond the upper
  // bound comes after the region, the one beyond the lower bound before it. Searching only that
  // way, and never the region itself, walks through layers of zero thickness instead of
  // bouncing between them forever.
  (void)simulation;
  // Side 0 searches towards the front of the list from the lower bound; any other value searches
  // towards the back from the upper bound.
  const double bound = side == 0 ? region.lowerBound : region.upperBound;
  for (Region* candidate = side == 0 ? region.previous : region.next; candidate;
       candidate = side == 0 ? candidate->previous : candidate->next) {
    const double opposite = side == 0 ? candidate->upperBound : candidate->lowerBound;
    if (opposite == bound) return candidate;  // LayOut makes shared bounds bit-identical
  }
  return nullptr;
}

std::optional<std::string> Validate(const Simulation& simulation) {
  if (simulation.regions.empty()) return "Please create a sample.";
  // Status 2 only blocks a run when either cross-section model is code 0 (Mott interpolation).
  const bool needsTables =
      simulation.totalCrossSectionModel == 0 || simulation.partialCrossSectionModel == 0;
  // Regions are checked in list order, and the first failing one supplies the message.
  for (const Region& region : simulation.regions) {
    if (region.status == 0 || region.elements.empty()) {
      return FillRegionName("Invalid element in region %s ", region.name);
    }
    if (region.status == 2 && needsTables) {
      return FillRegionName("Missing interpolation files for an element in region %s ",
                            region.name);
    }
  }
  return std::nullopt;
}

std::unique_ptr<Region> CopyRegion(const Region& source, const Simulation& settings) {
  auto copy = std::make_unique<Region>();
  copy->index = source.index;
  copy->status = source.status;
  copy->elementCount = source.elementCount;
  copy->density = source.density;
  copy->compositionValue = source.compositionValue;
  copy->lowerBound = source.lowerBound;
  copy->upperBound = source.upperBound;
  copy->savedBound = source.savedBound;
  copy->reservedDouble = source.reservedDouble;
  copy->reservedInt1 = source.reservedInt1;
  copy->reservedInt2 = source.reservedInt2;
  copy->userDefinedDensity = source.userDefinedDensity;
  copy->userDefinedDistributions = source.userDefinedDistributions;
  copy->colour = source.colour;
  copy->colourIndex = source.colourIndex;
  copy->name = source.name;
  for (const Element_Info& element : source.elements) {
    auto elementCopy = std::make_unique<Element_Info>(element);
    elementCopy->DetachXRayArrays();
    // A nonpositive xrayDepthDivisions allocates zero-length arrays.
    if (settings.generateXRay) {
      elementCopy->AllocateXRayArrays(static_cast<std::size_t>(
          settings.xrayDepthDivisions > 0 ? settings.xrayDepthDivisions : 0));
    }
    // push_back sets the copy's list links, so it joins only the new region's element list.
    copy->elements.push_back(std::move(elementCopy));
  }
  return copy;
}
