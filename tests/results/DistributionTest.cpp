/*
 * Exercises the Distribution histogram: how values fall into linear and logarithmic bins, the
 * summary statistics, the text output and the binary record, including truncated and oversized
 * records. It also covers the collection range built from user limits, and the collectors that
 * send hand-built trajectories into the Simulation's histograms. Those histograms are normalised
 * per electron, or per electron and ring area. The CollectorTest fixture builds one 100-thick
 * layer; Electron makes trajectories that end outside every region.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "results/Distribution.h"
#include "results/Histograms.h"
#include "simulation/io/BinaryStream.h"
#include "support/ScriptedHooks.h"

namespace {

// Eleven bins over 0 … 10 give a step of 1, and bin b covers [b, b + 1). The last bin reaches 11,
// while values at or above 11 or below 0 return −1 and are not counted, which leaves 6 hits.
TEST(Distribution, BinEdgesIncludeOneStepAboveTheMaximum) {
  Distribution d(11, 0.0, 10.0, false, "t", "x", "y");  // step 1
  const std::pair<double, int> cases[] = {{0.0, 0},   {0.999, 0},  {1.0, 1},   {9.5, 9},
                                          {10.0, 10}, {10.99, 10}, {11.0, -1}, {-0.001, -1}};
  for (const auto& [v, bin] : cases) EXPECT_EQ(d.Add(v), bin) << v;
  EXPECT_EQ(d.hitCount, 6);
  EXPECT_EQ(d.At(10), 2.0);
  EXPECT_DOUBLE_EQ(d.ValueOfBin(3), 3.0);
  // Reading a bin index outside 0 … 10 throws rather than returning a value.
  EXPECT_THROW(d.At(11), quorel_error);
  EXPECT_THROW(d.At(-1), quorel_error);
}

TEST(Distribution, SingleBinAndLogarithmicBins) {
  // With a single bin, every index maps to the minimum, and any value goes to bin 0.
  Distribution one(1, 2.0, 8.0, false, "t", "x", "y");
  EXPECT_EQ(one.ValueOfBin(0), 2.0);
  EXPECT_EQ(one.ValueOfBin(5), 2.0);
  EXPECT_EQ(one.Add(5.0), 0);

  // Each bin multiplies by 10; as in the linear case, the last bin runs one step past the maximum,
  // to 1000.
  Distribution log(3, 1.0, 100.0, true, "t", "x", "y");  // positions 1, 10, 100
  EXPECT_NEAR(log.ValueOfBin(1), 10.0, 1e-12);
  // A non-positive value has no logarithm, so it has no bin.
  EXPECT_EQ(log.BinOfValue(0.0), -1.0);
  EXPECT_EQ(log.Add(-3.0), -1);
  EXPECT_EQ(log.Add(9.99), 0);
  EXPECT_EQ(log.Add(10.0), 1);
  EXPECT_EQ(log.Add(999.0), 2);
  EXPECT_EQ(log.Add(1000.1), -1);
  // On a log axis from 1 to 100 drawn 200 long, 10 lies halfway, at 100; 0 maps to the axis start.
  EXPECT_NEAR(log.AxisCoordinate(10.0, 1.0, 100.0, 200.0), 100.0, 1e-12);
  EXPECT_EQ(log.AxisCoordinate(0.0, 1.0, 100.0, 200.0), 0.0);

  Distribution degenerate(5, 3.0, 3.0, false, "t", "x", "y");
  EXPECT_EQ(degenerate.Add(3.0), -1);  // no finite bin: dropped, not undefined
}

TEST(Distribution, StatisticsOfEmptyAndFirstBinOnlyHistograms) {
  Distribution d(8, 0.0, 7.0, false, "t", "x", "y");
  // An empty histogram reports endIndex as the bin count and firstIndex as the last bin, and its
  // statistics still count as valid.
  d.UpdateStatistics();
  EXPECT_EQ(d.endIndex, 8u);
  EXPECT_EQ(d.firstIndex, 7u);
  EXPECT_EQ(d.statisticsValid, 1);
  // Any Add clears statisticsValid, so UpdateStatistics must run again before the fields are read.
  d.Add(0.5, 3.0);
  EXPECT_EQ(d.statisticsValid, 0);
  d.UpdateStatistics();
  EXPECT_EQ(d.endIndex, 1u);
  EXPECT_EQ(d.firstIndex, 0u);
  EXPECT_EQ(d.maxValue, 3.0);
  EXPECT_EQ(d.minValue, 0.0);
  // binWidth is the range over the bin count (7/8), not the step of 1 that Add uses.
  EXPECT_DOUBLE_EQ(d.binWidth, 7.0 / 8);
  // 4.2 lands in bin 4, so endIndex, one past the last filled bin, becomes 5.
  d.Add(4.2);
  d.UpdateStatistics();
  EXPECT_EQ(d.endIndex, 5u);
  d.Clear();
  EXPECT_EQ(d.hitCount, 0);
  EXPECT_EQ(d.At(0), 0.0);
}

TEST(Distribution, WriteTextListsPositionsAndValues) {
  Distribution d(3, 0.0, 1.0, false, "Z Max", "Depth (nm)", "Hits (Normalized)");
  // Three bins over 0 … 1 sit at 0, 0.5 and 1, and 0.6 falls into the middle bin.
  d.Add(0.6, 0.25);
  std::ostringstream out;
  d.WriteText(out);
  EXPECT_EQ(out.str(), "Z Max\nDepth (nm)\tHits (Normalized)\n0\t0\n0.5\t0.25\n1\t0\n");

  // Read with stored positions (not evenly spaced): written where the bins were, not at
  // positions computed from the range.
  Distribution stored(3, 0.0, 20.0, false, "Backscattered Energy", "Energy (KeV)", "Hits");
  // With explicitPositions set, WriteText prints the stored positions instead of computing them
  // from the range.
  stored.explicitPositions = 1;
  stored.positions = {1.5, 5.02, 20.0};
  stored.values = {0.1, 0.2, 0.3};
  std::ostringstream text;
  stored.WriteText(text);
  EXPECT_EQ(text.str(), "Backscattered Energy\nEnergy (KeV)\tHits\n1.5\t0.1\n5.02\t0.2\n20\t0.3\n");
}

TEST(CollectionRange, FixedLimitsAreCheckedAndWrittenBack) {
  DistributionSettings settings;
  settings.userMinimum = 50;
  settings.userMaximum = 20;
  // Under model 3, a minimum above the maximum replaces both with 0 … 89, and the new limits are
  // stored back in the settings.
  const CollectionRange inverted = MakeCollectionRange(settings, 3, 1000);
  EXPECT_EQ(inverted.lower, 0.0);
  EXPECT_EQ(inverted.upper, 89.0);
  EXPECT_EQ(settings.userMaximum, 89.0);
  EXPECT_EQ(settings.userMinimum, 0.0);

  DistributionSettings log;
  log.logarithmic = 1;
  // A logarithmic range without user limits starts at 1, not 0, and ends at the bound passed in.
  const CollectionRange fromOne = MakeCollectionRange(log, 3, 500);
  EXPECT_EQ(fromOne.lower, 1.0);
  EXPECT_EQ(fromOne.upper, 500.0);
  EXPECT_EQ(log.userMinimum, UNSET_LIMIT);  // unset stays unset

  DistributionSettings user;
  user.userMinimum = 5;
  user.userMaximum = 40;
  // Model 0 ignores the user limits and takes the bound passed in.
  EXPECT_EQ(MakeCollectionRange(user, 0, 300).upper, 300.0);  // only the Fixed model uses them
  EXPECT_EQ(MakeCollectionRange(user, 3, 300).upper, 40.0);
}

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::BuildSample(simulation, {100}, MultiLayer, true, 0);
    simulation.beamEnergy = 10.0;
    simulation.maximumRange = 1000.0;
    simulation.lateralRange = 100.0;
  }
  // Two points inside the first region, ½ keV above the exit energy, followed by a last point with
  // no region.
  Trajectory Electron(bool backscattered, double depth, double energy, double x = 0.0) {
    Trajectory t;
    TrajectoryPoint inside;
    inside.x = x;
    inside.region = simulation.regions.front();
    inside.energy = energy + 0.5;
    TrajectoryPoint last = inside;
    last.region = nullptr;  // left the sample
    last.energy = energy;
    t.points = {inside, inside, last};
    t.backscattered = backscattered ? 1 : 0;
    t.maxDepth = depth;
    t.collisionCount = 2;
    return t;
  }
  Simulation simulation;
};

TEST_F(CollectorTest, BackscatteredAndOtherElectronsGoToTheirHistograms) {
  for (const Trajectory& t :
       {Electron(true, 15, 8), Electron(false, 300, 2), Electron(false, 500, 0.05)}) {
    CollectMaxDepth(simulation, t);
    CollectBackscatteredEnergy(simulation, t);
    CollectTransmittedEnergy(simulation, t);
  }
  EXPECT_EQ(simulation.maxDepthBackscatteredHistogram->hitCount, 1);
  EXPECT_EQ(simulation.maxDepthHistogram->hitCount, 2);
  EXPECT_EQ(simulation.maxDepthHistogram->title, "Z Max");
  // The depth histogram has 1000 bins up to maximumRange; the backscattered energy histogram ends
  // at beamEnergy.
  EXPECT_EQ(simulation.maxDepthHistogram->BinCount(), 1000);
  EXPECT_EQ(simulation.maxDepthHistogram->maximum, 1000.0);
  EXPECT_EQ(simulation.backscatteredEnergyHistogram->hitCount, 1);
  EXPECT_EQ(simulation.backscatteredEnergyHistogram->maximum, 10.0);
  EXPECT_EQ(simulation.transmittedEnergyHistogram->hitCount, 2);
  // Normalised, the two depth hits sum to 1.
  NormaliseMaxDepth(simulation);
  NormaliseTransmittedEnergy(simulation);
  double sum = 0;
  for (double v : simulation.maxDepthHistogram->values) sum += v;
  EXPECT_DOUBLE_EQ(sum, 1.0);
}

TEST_F(CollectorTest, SurfaceRadiusIsPerIncidentElectronAndPerAreaOfItsOwnRing) {
  // 11 points over the 100 nm lateral range place a ring edge every 10 nm.
  simulation.distributionSettings[SurfaceRadiusKind].numberOfPoints = 11;  // rings every 10 nm
  simulation.electronsSimulated = 4;
  simulation.backscatteredCount = 2;
  CollectSurfaceRadius(simulation, Electron(true, 5, 4.0, 25.0));  // last point in a region
  CollectSurfaceRadius(simulation, Electron(true, 5, 6.0, 3.0));
  // An electron that was not backscattered is ignored, so hitCount stays 2.
  CollectSurfaceRadius(simulation, Electron(false, 5, 6.0, 3.0));  // not backscattered
  Distribution& counts = *simulation.surfaceRadiusHistogram;
  EXPECT_EQ(counts.yLabel, "Hits (Normalized) / nm\xB2");
  EXPECT_EQ(counts.hitCount, 2);
  // The energy recorded is that of the last point inside the sample, 4.0 + 0.5, not the exit
  // energy.
  EXPECT_EQ(simulation.surfaceRadiusEnergyHistogram->At(2), 4.5);  // the energy where it left
  NormaliseSurfaceRadius(simulation);
  const double pi = 3.141592654;
  // Bin 0 holds the disc of radius 10 nm, bin 2 the ring from 20 to 30 nm.
  EXPECT_DOUBLE_EQ(counts.At(0), 1.0 / (4 * pi * 100));
  EXPECT_DOUBLE_EQ(counts.At(1), 0.0);
  EXPECT_DOUBLE_EQ(counts.At(2), 1.0 / (4 * pi * (900 - 400)));
  EXPECT_DOUBLE_EQ(simulation.surfaceRadiusEnergyHistogram->At(2), 4.5 / (4 * pi * 500));
  // Per nm² over the rings' areas: the backscattering coefficient, 2 of 4.
  double backscattered = 0.0;
  for (int i = 0; i < counts.BinCount(); ++i) {
    const double r0 = 10.0 * i, r1 = 10.0 * (i + 1);
    backscattered += counts.At(i) * pi * (r1 * r1 - r0 * r0);
  }
  EXPECT_DOUBLE_EQ(backscattered, 0.5);
}

TEST_F(CollectorTest, SurfaceRadiusCountsFromTheBeamAxis) {
  simulation.beamX = 20;  // a line-scan position
  CollectSurfaceRadius(simulation, Electron(true, 5, 4.0, 25.0));
  // 5 nm from the beam: bin 24 of 500 bins over 0 … 100 nm (25 nm from the origin: bin 124).
  EXPECT_EQ(simulation.surfaceRadiusHistogram->At(24), 1.0);
}

TEST_F(CollectorTest, SurfaceRadiusWithoutBackscatteredElectronsStaysFinite) {
  // Normalising must not divide by zero, whether backscatteredCount is 0 with the default electron
  // count or 3 electrons are set.
  CollectSurfaceRadius(simulation, Electron(false, 5, 6.0, 3.0));
  simulation.backscatteredCount = 0;
  NormaliseSurfaceRadius(simulation);
  for (double v : simulation.surfaceRadiusHistogram->values) ASSERT_TRUE(std::isfinite(v));
  simulation.electronsSimulated = 3;
  NormaliseSurfaceRadius(simulation);
  for (double v : simulation.surfaceRadiusHistogram->values) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(CollectorTest, CollisionCountsBinBackscatteredElectrons) {
  simulation.collisionPointCount = 4;
  simulation.collisionScale = 6.0;
  Trajectory t = Electron(true, 5, 4.0);
  // The bin is collisionCount / collisionScale × (collisionPointCount − 1), truncated.
  t.collisionCount = 5;  // 5 / 6 × 3 = 2.5 → bin 2
  EXPECT_TRUE(CollectCollisionCounts(simulation, t));
  t.collisionCount = 9;  // beyond the range: not recorded
  // A count past the last bin is dropped, yet the call still returns true.
  EXPECT_TRUE(CollectCollisionCounts(simulation, t));
  EXPECT_EQ(simulation.collisionCounts, (std::vector<double>{0, 0, 1, 0}));
}

}  // namespace

namespace {

TEST(DistributionRecord, RoundTripsOldRecordsAndTruncation) {
  Distribution original(4, 1.0, 1000.0, true, "Backscattered Energy", "Energy (KeV)",
                        "Hits (Normalized) / nm\xB2");
  original.Add(20.0, 0.5);
  std::stringstream plain;
  // Reading into a Distribution built differently restores the values, the range, the log flag and
  // the labels.
  original.Write(plain);
  Distribution copy(1, 0, 1, false, "", "", "");
  copy.Read(plain);
  EXPECT_EQ(copy.values, original.values);
  EXPECT_EQ(copy.minimum, 1.0);
  EXPECT_EQ(copy.maximum, 1000.0);
  EXPECT_EQ(copy.logarithmic, 1);
  EXPECT_EQ(copy.yLabel, original.yLabel);

  original.explicitPositions = 1;
  original.positions = {1, 2, 4, 8};
  std::stringstream stored;
  original.Write(stored);
  copy.Read(stored);
  EXPECT_EQ(copy.positions, original.positions);
  // FindPosition returns the index of a stored position: 4 is entry 2.
  EXPECT_EQ(copy.FindPosition(4.0), 2.0);

  // A record older than 2040601 holds nothing more: the histogram stays as it was.
  std::stringstream old;
  // A record that carries only an older version number leaves every field as it was.
  BinaryWriter(old).I32(2040600);
  copy.Read(old);
  EXPECT_EQ(copy.positions, original.positions);

  // Truncated anywhere, or claiming far more bins than it holds: an error, nothing changed.
  const std::string bytes = stored.str();
  // A cut after 3 or 20 bytes, or one byte short, throws, and the earlier positions survive.
  for (std::size_t cut : {std::size_t{3}, std::size_t{20}, bytes.size() - 1}) {
    std::stringstream truncated(bytes.substr(0, cut));
    EXPECT_THROW(copy.Read(truncated), quorel_error) << cut;
    EXPECT_EQ(copy.positions, original.positions);
  }
  std::string huge = bytes;
  // Four bytes are overwritten so that the record claims far more bins than it holds; Read throws.
  huge[4] = '\xff';
  huge[5] = '\xff';
  huge[6] = '\xff';
  huge[7] = '\x7f';
  std::stringstream lying(huge);
  EXPECT_THROW(copy.Read(lying), quorel_error);
}

}  // namespace
