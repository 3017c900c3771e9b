#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "results/TextExport.h"
#include "simulation/simul.h"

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

TEST(TextExport, DepositionGridAsXZAndXYPlanes) {
  Simulation point;
  point.deposDivisions = {2, 1, 2};
  point.lateralRange = 20;
  point.maximumRange = 10;
  point.EnergyGrid = {1, 2, 3, 4};  // cell (i, j, k) at i + nx (j + ny k)
  point.MaxEnergyDensity = 4;
  std::ostringstream out;
  ASSERT_TRUE(WriteDepositionText(out, point));
  EXPECT_EQ(out.str(),
            "Energy Density Distribution\nMaximum Energy Density:4\n\n"
            "Division Sizes\nX :10 nm for 2 divisions.\nY :20 nm for 1 divisions.\n"
            "Z :5 nm for 2 divisions.\n"
            "X Range From:-10 To: 10nm\nY Range From:-10 To: 10nm\nZ Range From: 0 To: 10nm\n"
            "XZ planes\nXZ plane 0\tY Position: -10nm\n\t-10nm\t0nm\n0nm\t1\t2\n5nm\t3\t4\n"
            "\nXY planes\n"
            "XY plane 0\tZ Position: 0nm\n\t-10nm\t0nm\n-10nm\t1\t2\n"
            "XY plane 1\tZ Position: 5nm\n\t-10nm\t0nm\n-10nm\t3\t4\n");
  point.EnergyGrid.clear();
  std::ostringstream empty;
  EXPECT_FALSE(WriteDepositionText(empty, point));
}

}  // namespace
