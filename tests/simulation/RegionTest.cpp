/*
 * Tests how regions are laid out, found, linked, checked, copied and coloured.
 * scripted::BuildSample lays out the regions of a layered or grain sample. The layout tests read
 * the bounds, saved bounds, sample bottom and lateral limit it sets, and check that
 * ThicknessesForEditing gives back the entered thicknesses. The remaining tests build small
 * samples the same way and probe RegionOf, NextRegion, Validate, CopyRegion and RegionColour,
 * including their edge cases.
 */
#include <gtest/gtest.h>

#include "support/ScriptedHooks.h"

namespace {

// One layout case with its expected results; bounds and savedBounds hold one entry per region, in
// the order of simulation.regions.
struct LayoutCase {
  const char* label;
  int kind;
  std::vector<double> thicknesses;
  bool useSubstrate;
  double grainThickness;
  std::vector<std::pair<double, double>> bounds;
  // The bound a region keeps aside when the substrate widens it. For example, with layers {10, 20}
  // on a substrate the second layer reaches 1e10 and saves 30, its real bottom.
  std::vector<double> savedBounds;
  double sampleBottom;
  double lateralLimit;
};

// With grains {10, 20, 30} and no substrate, the grains are laid side by side and end at x = 0 and
// 30. The lateral limit is 30, the outermost bound, and the bottom is the grain thickness, 500.
TEST(LayOut, SetsBoundsBottomAndLateralLimit) {
  const LayoutCase cases[] = {
      {"layers", MultiLayer, {10, 20}, false, 0, {{0, 10}, {10, 30}}, {0, 0}, 30, 1e10},
      {"layers on substrate",
       MultiLayer,
       {10, 20},
       true,
       0,
       {{0, 10}, {10, 1e10}},
       {0, 30},
       30 + 1e10,
       1e10},
      {"grains",
       GrainBoundary,
       {10, 20, 30},
       false,
       500,
       {{-30, -20}, {-20, 0}, {0, 30}},
       {0, 0, 0},
       500,
       30},
      {"grains with substrate",
       GrainBoundary,
       {10, 20, 30},
       true,
       1e9,
       {{-1e10, -20}, {-20, 0}, {0, 1e10}},
       {-30, 0, 30},
       1e9,
       1e10},
      // The last-grain rule runs first; the first-grain rule then overwrites the saved bound.
      {"single grain with substrate",
       GrainBoundary,
       {40},
       true,
       100,
       {{-1e10, 1e10}},
       {-20},
       100,
       1e10},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    Simulation simulation;
    scripted::BuildSample(simulation, c.thicknesses, c.kind, c.useSubstrate, c.grainThickness);
    EXPECT_EQ(simulation.sampleKind, c.kind);
    EXPECT_EQ(simulation.sampleBottom, c.sampleBottom);
    EXPECT_EQ(simulation.lateralLimit, c.lateralLimit);
    std::size_t i = 0;
    // Regions are matched to expected bounds by position, so each case must list one pair per
    // region.
    for (const Region& region : simulation.regions) {
      EXPECT_EQ(region.lowerBound, c.bounds[i].first) << "region " << i;
      EXPECT_EQ(region.upperBound, c.bounds[i].second) << "region " << i;
      EXPECT_EQ(region.savedBound, c.savedBounds[i]) << "region " << i;
      ++i;
    }
  }
}

TEST(LayOut, ThicknessesForEditingRecoversWhatWasEntered) {
  struct Case {
    int kind;
    std::vector<double> thicknesses;
    bool useSubstrate;
  };
  const Case cases[] = {{MultiLayer, {10, 20}, false},
                        {MultiLayer, {10, 20}, true},
                        {MultiLayer, {7.5}, true},
                        {GrainBoundary, {10, 20, 30}, false},
                        {GrainBoundary, {10, 20, 30}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " substrate " << c.useSubstrate
                                      << " regions " << c.thicknesses.size());
    Simulation simulation;
    scripted::BuildSample(simulation, c.thicknesses, c.kind, c.useSubstrate, 200);
    // Also clears every savedBound, as the loop below checks. The 7.5 case shows that one layer on
    // a substrate is recovered too.
    const EditedThicknesses edited = ThicknessesForEditing(simulation);
    EXPECT_EQ(edited.thicknesses, c.thicknesses);
    EXPECT_EQ(edited.useSubstrate, c.useSubstrate);
    for (const Region& region : simulation.regions) EXPECT_EQ(region.savedBound, 0.0);
  }
}

TEST(LayOut, RejectsAThicknessCountThatDiffersFromTheRegions) {
  Simulation simulation;
  scripted::BuildSample(simulation, {10, 20}, MultiLayer, false, 0);
  // One thickness for two regions must throw quorel_error rather than lay out a partial sample.
  EXPECT_THROW(LayOut(simulation, {10}, MultiLayer, false, 0), quorel_error);
}

// RegionOf takes (simulation, x, z). Layers are chosen by z alone, and grains by x alone.
TEST(RegionOf, UsesInclusiveBoundsAndFallsBackToTheFirstRegion) {
  Simulation layers;
  scripted::BuildSample(layers, {10, 20}, MultiLayer, false, 0);
  Region* first = layers.regions.front();
  Region* second = layers.regions.back();
  EXPECT_EQ(RegionOf(layers, 0, 0), first);
  EXPECT_EQ(RegionOf(layers, 0, 10), first);  // a shared bound belongs to the earlier layer
  EXPECT_EQ(RegionOf(layers, 0, 10.000001), second);
  EXPECT_EQ(RegionOf(layers, 0, 30), second);
  EXPECT_EQ(RegionOf(layers, 0, 31), first);   // below the sample: fallback
  EXPECT_EQ(RegionOf(layers, 500, 5), first);  // x plays no part for layers

  Simulation grains;
  scripted::BuildSample(grains, {10, 20, 30}, GrainBoundary, false, 100);
  EXPECT_EQ(RegionOf(grains, -25, 0), grains.regions.front());
  // Grain bounds are inclusive at the top as well: x = 0 closes the second grain (-20..0), so it
  // is found before the third.
  EXPECT_EQ(RegionOf(grains, 0, 0), grains.regions.front()->next);
  EXPECT_EQ(RegionOf(grains, 10, 0), grains.regions.back());
  EXPECT_EQ(RegionOf(grains, 45, 0), grains.regions.front());  // outside every grain

  grains.sampleKind = 7;  // no rule for unknown kinds: the first region
  EXPECT_EQ(RegionOf(grains, 10, 0), grains.regions.front());

  Simulation empty;
  // With no regions there is nothing to fall back on, so the result is null.
  EXPECT_EQ(RegionOf(empty, 0, 0), nullptr);
}

TEST(NextRegion, FindsTheNeighbourOrNoneAtAnOuterFace) {
  Simulation layers;
  scripted::BuildSample(layers, {10, 20, 30}, MultiLayer, false, 0);
  Region* top = layers.regions.front();
  Region* middle = top->next;
  Region* bottom = layers.regions.back();
  // Direction 1 steps to the following region and 0 to the preceding one; the outer faces have no
  // neighbour.
  EXPECT_EQ(NextRegion(layers, *top, 1), middle);
  EXPECT_EQ(NextRegion(layers, *middle, 0), top);
  EXPECT_EQ(NextRegion(layers, *middle, 1), bottom);
  EXPECT_EQ(NextRegion(layers, *top, 0), nullptr);     // the surface
  EXPECT_EQ(NextRegion(layers, *bottom, 1), nullptr);  // the lower face

  Simulation grains;
  scripted::BuildSample(grains, {10, 20}, GrainBoundary, false, 100);
  EXPECT_EQ(NextRegion(grains, *grains.regions.front(), 1), grains.regions.back());
  EXPECT_EQ(NextRegion(grains, *grains.regions.front(), 0), nullptr);
}

// Validate checks the regions in list order and stops at the first fault it meets. Each message
// ends with a space after the region name.
TEST(Validate, ReportsTheFirstFaultySampleInOrder) {
  Simulation simulation;
  EXPECT_EQ(Validate(simulation), "Please create a sample.");

  scripted::BuildSample(simulation, {10, 20}, MultiLayer, false, 0);
  EXPECT_EQ(Validate(simulation), std::nullopt);

  Region* second = simulation.regions.back();
  second->name = std::string(300, 'n');  // names of any length
  // Status 2 marks a region whose interpolation tables are missing. That fault is reported until
  // both cross-section models are set to 3.
  second->status = 2;
  EXPECT_EQ(Validate(simulation),
            "Missing interpolation files for an element in region " + second->name + " ");
  simulation.totalCrossSectionModel = 3;
  EXPECT_EQ(Validate(simulation),
            "Missing interpolation files for an element in region " + second->name + " ");
  simulation.partialCrossSectionModel = 3;
  EXPECT_EQ(Validate(simulation), std::nullopt);  // no model reads the tables

  Region* first = simulation.regions.front();
  first->name = "Top";
  first->status = 0;
  second->status = 0;
  EXPECT_EQ(Validate(simulation), "Invalid element in region Top ");
  // Status 1 with no elements counts as an invalid element, just like status 0.
  first->status = 1;
  first->elements.clear();
  EXPECT_EQ(Validate(simulation), "Invalid element in region Top ");
}

TEST(CopyRegion, CopiesDeeplyWithFreshXRayArrays) {
  Simulation simulation;
  simulation.xrayDepthDivisions = 7;
  auto source = scripted::MakeRegion("Film", 10);
  source->elements.push_back(scripted::MakeElement(29, 63.55, 0.5, 0.02));
  // The region already holds one element from MakeRegion (z 6, checked below), so two in all.
  source->elementCount = 2;
  source->colourIndex = 3;
  source->colour = RegionColour(3);
  source->savedBound = 12.5;
  // These filled values must not reach the copy: its X-ray arrays are rebuilt with
  // xrayDepthDivisions (7) zeros.
  source->elements.front()->depthGenerated[0].assign(3, 9.0);

  auto copy = CopyRegion(*source, simulation);
  EXPECT_EQ(copy->name, "Film");
  // The colour follows the colour index: RegionColour(3) is 0xFF00FF.
  EXPECT_EQ(copy->colour, 0xFF00FF);
  EXPECT_EQ(copy->savedBound, 12.5);
  ASSERT_EQ(copy->elements.size(), 2u);
  EXPECT_EQ(copy->previous, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  const Element_Info* firstCopy = copy->elements.front();
  EXPECT_NE(firstCopy, source->elements.front());
  EXPECT_EQ(firstCopy->z, 6);
  EXPECT_EQ(copy->elements.back()->z, 29);
  for (const Element_Info& element : copy->elements) {
    for (int line = 0; line < 3; ++line) {
      EXPECT_EQ(element.depthGenerated[line], std::vector<double>(7, 0.0));
      EXPECT_EQ(element.radialEmitted[line], std::vector<double>(7, 0.0));
    }
  }
  // Destroying the source after copying shows the copy shares no elements with it.
  source.reset();  // the copy owns everything it points to
  EXPECT_EQ(copy->elements.back()->weightFraction, 0.5);

  // With X-ray generation off, the copy gets no X-ray arrays at all.
  simulation.generateXRay = 0;
  auto withoutXRays = CopyRegion(*copy, simulation);
  EXPECT_FALSE(withoutXRays->elements.front()->HasXRayArrays());
}

TEST(RegionColour, FollowsTheSevenColourTable) {
  const int expected[] = {0x0000FF, 0xFF0000, 0x007700, 0xFF00FF, 0x007777, 0x777777, 0x770077};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RegionColour(i), expected[i]) << i;
  // Index 7 gives the same colour as index 0.
  EXPECT_EQ(RegionColour(7), 0x0000FF);
}

}  // namespace
