/*
 * Checks a Simulation's own life cycle: the defaults a newly built one holds, the seed it takes
 * from the clock, how it leaves a chain of neighbours when destroyed, what a copy shares with its
 * source, and the sensor table it allocates. The scripted hooks install function hooks and build
 * layered samples, so the copy test has a sample to duplicate. Each test builds its own
 * Simulations, and none depends on another's state.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "support/ScriptedHooks.h"

namespace {

TEST(Simulation, NewSimulationHoldsTheBuiltInDefaults) {
  const Simulation s;
  EXPECT_EQ(s.status, 'n');
  EXPECT_EQ(s.previous, nullptr);
  EXPECT_EQ(s.next, nullptr);
  EXPECT_EQ(s.electronCount, 200);
  EXPECT_EQ(s.startEnergy, 1.0);
  EXPECT_EQ(s.tiltDegrees, 0.0);
  EXPECT_EQ(s.beamRadius, 10.0);
  EXPECT_EQ(s.minimumEnergy, 0.05);
  EXPECT_EQ(s.displayedTrajectories, 200);
  EXPECT_EQ(s.backupMinutes, 5);
  EXPECT_EQ(s.trajectoryRetention, 2);
  EXPECT_EQ(s.deposDivisions, (std::array<int, 3>{50, 50, 50}));
  EXPECT_EQ(s.generateXRay, 1);
  EXPECT_EQ(s.xrayDepthDivisions, 500);
  EXPECT_EQ(s.takeOffAngle, 40.0);
  EXPECT_EQ(s.sampleBottom, 1e9);
  EXPECT_EQ(s.lateralLimit, 1e10);
  EXPECT_EQ(s.conservePointData, 1);
  EXPECT_EQ(s.beAngleMaximum, 90.0);
  EXPECT_EQ(s.filterEnergyMaximum, 30.0);
  EXPECT_EQ(s.filterTable.front(), 1.0);
  EXPECT_EQ(s.filterTable.back(), 1.0);
  EXPECT_EQ(s.sensorMatrix, nullptr);
  EXPECT_EQ(s.minX, 1e10);
  EXPECT_EQ(s.maxZ, -1e10);
  // Model codes: total 0, partial 0, potential 0, generator 0, direction 1, dE/dS 0, ionisation 2.
  EXPECT_EQ(s.totalCrossSectionModel, 0);
  EXPECT_EQ(s.partialCrossSectionModel, 0);
  EXPECT_EQ(s.ionisationPotentialModel, 0);
  EXPECT_EQ(s.randomGenerator, 0);
  EXPECT_EQ(s.directionCosineModel, 1);
  EXPECT_EQ(s.energyLossModel, 0);
  EXPECT_EQ(s.ionisationCrossSectionModel, 2);
  // Expected bin counts, one per distribution kind in kind order; every kind starts enabled and
  // linear, with both user limits unset.
  const int points[] = {1000, 500, 500, 500, 91, 91};
  for (int kind = 0; kind < DistributionKindCount; ++kind) {
    const DistributionSettings& d = s.distributionSettings[kind];
    EXPECT_EQ(d.enabled, 1) << kind;
    EXPECT_EQ(d.logarithmic, 0) << kind;
    EXPECT_EQ(d.numberOfPoints, points[kind]) << kind;
    EXPECT_EQ(d.userMinimum, UNSET_LIMIT) << kind;
    EXPECT_EQ(d.userMaximum, UNSET_LIMIT) << kind;
  }
  EXPECT_TRUE(s.regions.empty());
  EXPECT_TRUE(s.trajectories.empty());
}

TEST(Simulation, SeedCountsSecondsSinceTheStartOf2000) {
  std::tm reference{};
  // std::tm counts years from 1900, so 100 with day 1 of month 0 is the start of 2000 in local
  // time; isdst -1 lets mktime decide daylight saving.
  reference.tm_year = 100;
  reference.tm_mday = 1;
  reference.tm_isdst = -1;
  const std::time_t start = std::mktime(&reference);
  EXPECT_EQ(SeedFromClock(start), 0);
  EXPECT_EQ(SeedFromClock(start + 86400), 86400);
  // Truncated to 32 bits: 2^32 + 5 seconds reads as 5.
  EXPECT_EQ(SeedFromClock(start + 4294967296LL + 5), 5);

  // Two Simulations built in the same second share their seed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The seed comes from the clock at construction, so equality is checked only when no second
    // boundary passed between reading the clock and building both objects; otherwise the attempt
    // is retried, up to three times.
    const std::time_t before = std::time(nullptr);
    const Simulation a, b;
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.seed, SeedFromClock(before));
    return;
  }
  FAIL() << "the clock moved on during every attempt";
}

TEST(Simulation, DestroyingAMiddleLinkJoinsItsNeighbours) {
  Simulation first;
  Simulation third;
  {
    // second is destroyed when this block ends, and its destructor must point first and third at
    // each other.
    Simulation second;
    second.LinkAfter(first);
    third.LinkAfter(second);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(third.previous, &second);
  }
  EXPECT_EQ(first.next, &third);
  EXPECT_EQ(third.previous, &first);
}

TEST(Simulation, ACopyOwnsItsOwnSampleAndCanBeDestroyedFreely) {
  Simulation source;
  scripted::InstallScriptedHooks(source);
  source.beamRadius = 3.0;
  source.xrayDepthDivisions = 4;
  scripted::BuildSample(source, {10, 20}, MultiLayer, true, 0);
  ASSERT_TRUE(source.AllocateSensorMatrix());
  source.sensorMatrix[5] = 2.5;
  Simulation neighbour;
  source.LinkAfter(neighbour);
  {
    // The copy takes settings and hook pointers from its source but not its place in the chain,
    // and gets its own regions and sensor table; renaming its region below must leave the source's
    // name untouched.
    Simulation copy(source);
    EXPECT_EQ(copy.beamRadius, 3.0);
    EXPECT_EQ(copy.randomFn, source.randomFn);
    EXPECT_EQ(copy.previous, nullptr);
    ASSERT_EQ(copy.regions.size(), 2u);
    EXPECT_NE(copy.regions.front(), source.regions.front());
    EXPECT_EQ(copy.regions.back()->upperBound, 1e10);
    EXPECT_EQ(copy.regions.front()->elements.front()->depthGenerated[0].size(), 4u);
    ASSERT_NE(copy.sensorMatrix, nullptr);
    EXPECT_NE(copy.sensorMatrix.get(), source.sensorMatrix.get());
    EXPECT_EQ(copy.sensorMatrix[5], 2.5);
    copy.regions.front()->name = "changed";
  }
  EXPECT_EQ(source.regions.front()->name, "Region 1");
  EXPECT_EQ(source.previous, &neighbour);
  EXPECT_EQ(neighbour.next, &source);
  EXPECT_EQ(source.sensorMatrix[5], 2.5);
}

TEST(Simulation, SensorMatrixIsAZeroedTableOf101By101) {
  Simulation simulation;
  ASSERT_TRUE(simulation.AllocateSensorMatrix());
  // 10200 is the last cell of the 101 by 101 table (101 × 101 − 1), so the loop below shows the
  // new allocation did not keep it.
  simulation.sensorMatrix[10200] = 1.0;
  ASSERT_TRUE(simulation.AllocateSensorMatrix());  // replaces the previous table
  // 101 × 101 cells of 8 bytes make 81608 bytes.
  static_assert(SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE * sizeof(double) == 81608);
  for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) {
    ASSERT_EQ(simulation.sensorMatrix[i], 0.0) << i;
  }
}

}  // namespace
