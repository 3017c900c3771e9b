// Electrons tracked side by side must each be, point for point, the electron tracked alone from
// the same stream: the lanes' vector arithmetic rounds as the one-electron loop does.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/Random.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/tracking/LaneTracking.h"
#include "simulation/tracking/Tracking.h"

namespace {

bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Turns a region pointer into its position in s.regions, so points from two separately built
// simulations can be compared; a pointer not in the list, null included, gives -1.
int RegionIndex(const Simulation& s, const Region* region) {
  int i = 0;
  for (const Region& r : s.regions) {
    if (&r == region) return i;
    ++i;
  }
  return -1;
}

// One sample and beam to track; grains rebuilds the layers as a grain-boundary sample, and beamX
// is applied only in that case.
struct Case {
  std::string name;
  std::vector<SampleLayer> layers;
  double energy;
  QuickRunSettings settings;
  bool grains = false;
  double beamX = 0.0;
};

std::vector<Case> Cases() {
  QuickRunSettings plain;
  QuickRunSettings tilted;
  tilted.tiltDegrees = 40.0;
  QuickRunSettings hooks;  // screened Rutherford, Twister: every step one lane at a time
  hooks.totalCrossSectionModel = 3;
  hooks.partialCrossSectionModel = 3;
  hooks.randomGenerator = 1;
  QuickRunSettings film;
  film.substrate = false;
  return {
      {"Cu 20 keV", {{"", "Cu", 0, 1e6}}, 20.0, plain},
      {"C 5 keV", {{"", "C", 0, 1e6}}, 5.0, plain},
      {"Au 30 keV tilted", {{"", "Au", 0, 1e6}}, 30.0, tilted},
      {"Au 50 nm, Si 200 nm on Cu",
       {{"", "Au", 0, 50}, {"", "Si", 0, 200}, {"", "Cu", 0, 1e6}},
       15.0,
       plain},
      {"free film of SiO2", {{"", "SiO2", 0, 300}}, 10.0, film},
      {"Cu by Au grains", {{"", "Cu", 0, 100}, {"", "Au", 0, 100}}, 20.0, plain, true, -10.0},
      {"screened Rutherford and Twister", {{"", "Fe", 0, 1e6}}, 15.0, hooks},
  };
}

std::unique_ptr<Simulation> Build(const Case& c) {
  auto s = BuildLayeredSimulation(c.layers, c.settings);
  if (c.grains) {
    // nullopt means BuildSample reported no problem; 400.0 is passed through as the grain sample's
    // bottom.
    EXPECT_EQ(BuildSample(*s, c.layers, GrainBoundary, true, 400.0), std::nullopt);
    s->beamX = c.beamX;
  }
  s->beamEnergy = c.energy;
  // Both builds of a case get the same beam, so the lane run and the one-electron runs start from
  // identical settings.
  s->beamRadius = 20.0;
  return s;
}

TEST(LaneTracking, EachElectronIsTheOneTrackedAloneFromItsStream) {
  constexpr std::uint32_t kSeed = 20261214;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Two separate simulations, so the extents and collision maximum gathered by the lanes can be
    // checked against those gathered by the one-electron runs.
    auto lanes = Build(c);
    auto alone = Build(c);
    // An odd count and start, and a bank of two vectors: lanes empty and refill unevenly.
    const std::int64_t first = 3, count = 37;
    std::map<std::int64_t, Trajectory> tracked;
    // The callback receives each finished electron's index and trajectory, and copies out only the
    // fields compared below.
    TrackInLanes(*lanes, kSeed, first, count, 8, [&](std::int64_t index, Trajectory& t) {
      // Each index may be reported once; a second report of the same electron fails here.
      EXPECT_EQ(tracked.count(index), 0u);
      tracked[index].points = t.points;
      tracked[index].backscattered = t.backscattered;
      tracked[index].transmitted = t.transmitted;
      tracked[index].meanTheta = t.meanTheta;
      tracked[index].meanFreePath = t.meanFreePath;
      tracked[index].maxDepth = t.maxDepth;
    });
    // With unique map keys and the range checks below, 37 entries inside [3, 40) means every
    // electron was reported exactly once.
    ASSERT_EQ(tracked.size(), static_cast<std::size_t>(count));
    std::size_t collisions = 0;
    for (const auto& [index, lane] : tracked) {
      SCOPED_TRACE(index);
      ASSERT_GE(index, first);
      ASSERT_LT(index, first + count);
      RandomStream stream;
      int seedWord = 0;
      // Builds the reference from the same seed and index the lane used, stores the derived seed
      // word on the simulation, then tracks the electron alone.
      StartElectronStream(*alone, stream, seedWord, kSeed, index);
      alone->seed = seedWord;
      Trajectory reference;
      SimulateElectron(*alone, reference, stream);
      // Point counts must agree before the loop indexes both trajectories.
      ASSERT_EQ(lane.points.size(), reference.points.size());
      collisions += reference.points.size();
      for (std::size_t p = 0; p < reference.points.size(); ++p) {
        const TrajectoryPoint& a = lane.points[p];
        const TrajectoryPoint& b = reference.points[p];
        // Every field is compared bitwise; regions are compared by position because each
        // trajectory points into its own simulation.
        ASSERT_TRUE(Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.cx, b.cx) &&
                    Same(a.cy, b.cy) && Same(a.cz, b.cz) && Same(a.stepLength, b.stepLength) &&
                    Same(a.energy, b.energy) && Same(a.presetRandom, b.presetRandom) &&
                    a.crossedBoundary == b.crossedBoundary &&
                    RegionIndex(*lanes, a.region) == RegionIndex(*alone, b.region))
            << "point " << p;
      }
      EXPECT_EQ(lane.backscattered, reference.backscattered);
      EXPECT_EQ(lane.transmitted, reference.transmitted);
      EXPECT_TRUE(Same(lane.meanTheta, reference.meanTheta));
      EXPECT_TRUE(Same(lane.meanFreePath, reference.meanFreePath));
      EXPECT_TRUE(Same(lane.maxDepth, reference.maxDepth));
    }
    // Prevents a vacuous pass: 37 electrons must give more than 185 points in total, so real
    // tracks were compared.
    EXPECT_GT(collisions, static_cast<std::size_t>(count) * 5);
    // The extents cover every electron, whichever lane stopped last.
    EXPECT_TRUE(Same(lanes->maxZ, alone->maxZ));
    EXPECT_TRUE(Same(lanes->minX, alone->minX));
    EXPECT_EQ(lanes->maxCollisions, alone->maxCollisions);
  }
}

TEST(LaneTracking, StreamsDependOnSeedAndIndexOnly) {
  // The seed word is deterministic and changes with either the seed or the index.
  EXPECT_EQ(ElectronSeedWord(1, 0), ElectronSeedWord(1, 0));
  EXPECT_NE(ElectronSeedWord(1, 0), ElectronSeedWord(1, 1));
  EXPECT_NE(ElectronSeedWord(1, 0), ElectronSeedWord(2, 0));
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1} << 40}) {
    // For seed 7 the word is negative at indices 0, 1 and 2^40; the last one exercises an index
    // beyond 32 bits.
    EXPECT_LT(ElectronSeedWord(7, i), 0);
  }
}

}  // namespace
