#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "results/TextExport.h"
#include "results/XRayBatches.h"
#include "simulation/record/simul.h"

namespace {

TEST(TextExport, XRayDistributionsListTheGeneratedLines) {
  Simulation point;
  point.xrayDepthStep = 10;
  auto region = std::make_unique<Region>();
  auto copper = std::make_unique<Element_Info>();
  copper->symbol = {'C', 'u', '\0'};
  copper->AllocateXRayArrays(2);
  copper->generatedIntensity = {2, 0, 1};  // K and MV generated, LIII not
  copper->emittedIntensity = {1, 0, 0.5};
  copper->depthGenerated[0] = {1, 1};
  copper->depthEmitted[0] = {0.5, 0.5};
  copper->depthGenerated[2] = {0.6, 0.4};
  copper->depthEmitted[2] = {0.3, 0.2};
  copper->radialGenerated[0] = {1.5, 0.5};
  region->elements.push_back(std::move(copper));
  point.regions.push_back(std::move(region));

  std::ostringstream depth;
  ASSERT_TRUE(WriteXRayText(depth, point, "Cu", false));
  EXPECT_EQ(depth.str(),
            "PRZ of Cu\nIntensities:\nKa1: 2 ABS: 1\nMa1: 1 ABS: 0.5\n"
            "Depth(nm)\tIntensity: K\tIntensity K ABS\tIntensity: MV\tIntensity: MV ABS\n"
            "0\t1\t0.5\t0.6\t0.3\n10\t1\t0.5\t0.4\t0.2\n");
  std::ostringstream radial;
  ASSERT_TRUE(WriteXRayText(radial, point, "Cu", true));
  EXPECT_EQ(radial.str().substr(0, 26), "Radial Distribution of Cu\n");
  EXPECT_NE(radial.str().find("Distance(nm)\tIntensity: K"), std::string::npos);
  EXPECT_NE(radial.str().find("\n0\t1.5\t0\t0\t0\n"), std::string::npos);
  std::ostringstream none;
  EXPECT_FALSE(WriteXRayText(none, point, "Au", false));
}

TEST(XRayBatches, RelativeErrorFromTheSpreadOfTheBatchMeans) {
  // Means per electron 1, 1.2, 0.8, 1 over 10 electrons each: the mean of the 40 is 1, the
  // per-electron variance 10 (0.04 + 0.04) / 3 = 0.2667, its mean's 0.2667 / 40.
  EXPECT_NEAR(BatchRelativeError({10, 12, 8, 10}, {10, 10, 10, 10}), std::sqrt(0.8 / 3 / 40),
              1e-12);
  // Unequal batches weigh by their electrons; one batch, or nothing produced, has no error.
  // Means 1 and 1.2, overall 1.04: (20 · 0.04² + 5 · 0.16²) / (2 − 1) / 25 electrons.
  EXPECT_NEAR(BatchRelativeError({20, 6}, {20, 5}),
              std::sqrt((20 * 0.0016 + 5 * 0.0256) / 25) / 1.04, 1e-12);
  EXPECT_EQ(BatchRelativeError({10}, {10}), 0.0);
  EXPECT_EQ(BatchRelativeError({0, 0, 0}, {5, 5, 5}), 0.0);
}

TEST(TextExport, AnElementInTwoRegionsIsExportedWithTheSumOfBoth) {
  // Cu in a Cu film over a Cu-bearing alloy: the export and the totals by symbol add both.
  Simulation point;
  point.xrayDepthStep = 10;
  for (double share : {1.0, 0.5}) {
    auto region = std::make_unique<Region>();
    auto copper = std::make_unique<Element_Info>();
    copper->symbol = {'C', 'u', '\0'};
    copper->AllocateXRayArrays(2);
    copper->generatedIntensity = {4 * share, 0, 0};
    copper->emittedIntensity = {2 * share, 0, 0};
    copper->depthGenerated[0] = {3 * share, 1 * share};
    copper->depthEmitted[0] = {2 * share, 0};
    region->elements.push_back(std::move(copper));
    point.regions.push_back(std::move(region));
  }
  std::ostringstream depth;
  ASSERT_TRUE(WriteXRayText(depth, point, "Cu", false));
  EXPECT_EQ(depth.str(),
            "PRZ of Cu\nIntensities:\nKa1: 6 ABS: 3\n"
            "Depth(nm)\tIntensity: K\tIntensity K ABS\n"
            "0\t4.5\t3\n10\t1.5\t0\n");
  const std::vector<XRayTotals> totals = XRayTotalsBySymbol(point);
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].symbol, "Cu");
  EXPECT_EQ(totals[0].generated[0], 6);
  EXPECT_EQ(totals[0].emitted[0], 3);
}

// The grid is laid around the beam: cell i covers (i - n/2)/n of the lateral range from it,
// n/2 in whole cells. Every label is its cell's lower edge in sample coordinates.
TEST(TextExport, DepositionGridLabelledByCellEdgesAroundTheBeam) {
  Simulation point;
  point.deposDivisions = {3, 1, 2};  // odd counts: the beam cell is the middle one
  point.lateralRange = 30;
  point.maximumRange = 10;
  point.beamX = 150;
  point.EnergyGrid = {1, 2, 3, 4, 5, 6};  // cell (i, j, k) at i + nx (j + ny k)
  point.MaxEnergyDensity = 6;
  std::ostringstream out;
  ASSERT_TRUE(WriteDepositionText(out, point));
  EXPECT_EQ(out.str(),
            "Energy Density Distribution\nMaximum Energy Density:6\n\n"
            "Division Sizes\nX :10 nm for 3 divisions.\nY :30 nm for 1 divisions.\n"
            "Z :5 nm for 2 divisions.\n"
            "X Range From:140 To: 170nm\nY Range From:0 To: 30nm\nZ Range From: 0 To: 10nm\n"
            "Positions: lower edges of the cells, in sample coordinates (beam at x = 150 nm, "
            "y = 0 nm)\n"
            "XZ planes\nXZ plane 0\tY Position: 0nm\n\t140nm\t150nm\t160nm\n"
            "0nm\t1\t2\t3\n5nm\t4\t5\t6\n"
            "\nXY planes\n"
            "XY plane 0\tZ Position: 0nm\n\t140nm\t150nm\t160nm\n0nm\t1\t2\t3\n"
            "XY plane 1\tZ Position: 5nm\n\t140nm\t150nm\t160nm\n0nm\t4\t5\t6\n");

  // An even count: the beam sits on the edge between the two middle cells.
  point.deposDivisions = {2, 2, 1};
  point.lateralRange = 20;
  point.beamX = 0;
  point.beamY = -5;
  point.EnergyGrid = {1, 2, 3, 4};
  std::ostringstream even;
  ASSERT_TRUE(WriteDepositionText(even, point));
  EXPECT_NE(even.str().find("X Range From:-10 To: 10nm\nY Range From:-15 To: 5nm\n"),
            std::string::npos);
  EXPECT_NE(even.str().find("XY plane 0\tZ Position: 0nm\n\t-10nm\t0nm\n-15nm\t1\t2\n-5nm\t3\t4\n"),
            std::string::npos);

  point.EnergyGrid.clear();
  std::ostringstream empty;
  EXPECT_FALSE(WriteDepositionText(empty, point));
}

TEST(TextExport, TrajectoriesReadFromAFileLeaveTheirDirectionsEmpty) {
  Simulation point;
  auto region = std::make_unique<Region>();
  region->name = "Cu";
  Region* cu = region.get();
  point.regions.push_back(std::move(region));
  for (bool known : {true, false}) {
    auto t = std::make_unique<Trajectory>();
    TrajectoryPoint p;
    p.z = 2;
    p.cz = 1;
    p.energy = 20;
    p.region = cu;
    t->points = {p};
    t->directionsKnown = known;
    point.trajectories.push_back(std::move(t));
  }
  std::ostringstream out;
  WriteTrajectoriesText(out, point);
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("Directions Rx, Ry, Rz are not stored in simulation files", 0), 0u);
  EXPECT_NE(text.find("\n0\t0\t2\t0\t0\t1\t20\tCu\n"), std::string::npos);  // tracked here
  EXPECT_NE(text.find("\n0\t0\t2\t\t\t\t20\tCu\n"), std::string::npos);     // read back

  for (Trajectory& t : point.trajectories) t.directionsKnown = true;
  std::ostringstream tracked;
  WriteTrajectoriesText(tracked, point);
  EXPECT_EQ(tracked.str().find("Directions"), std::string::npos);
}

TEST(TextExport, BackscatteringByPositionAtTheBeamPositions) {
  // -200 to 200 nm in steps of 30 nm: 14 positions, the last at 190 nm.
  Simulation holder;
  holder.scanFrom = -200;
  holder.scanTo = 200;
  holder.scanStep = 30;
  ASSERT_EQ(holder.LineScanCount(), 14);
  holder.beByPosition.assign(14, 0.5);
  holder.beByPosition[13] = 0.25;
  std::ostringstream out;
  WriteBeByPositionText(out, holder);
  EXPECT_EQ(out.str().rfind("BE by position\nPosition (nm)\tBE Coeff\n-200\t0.5\n", 0), 0u);
  EXPECT_NE(out.str().find("\n-170\t0.5\n"), std::string::npos);
  EXPECT_NE(out.str().find("\n190\t0.25\n"), std::string::npos);
}

}  // namespace
