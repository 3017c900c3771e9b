// The drawing maths of the energy maps and of the X-ray, CL and line-scan profiles, without a
// window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "display/EnergyMapGeometry.h"
#include "display/OptionsGraph.h"
#include "display/SeriesGeometry.h"
#include "simulation/record/Region.h"
#include "simulation/record/simul.h"

namespace {

DataSeries Series(std::vector<double> values, double extent) {
  DataSeries s;
  s.values = std::move(values);
  s.xExtent = extent;
  s.SetScale(FullScale(s.Count(), extent, 10));
  return s;
}

std::vector<std::string> Texts(const GraphPlan& plan) {
  std::vector<std::string> texts;
  for (const GraphText& t : plan.texts) texts.push_back(t.text);
  return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void AddLayer(Simulation& s, const std::string& name, double density, double top, double bottom) {
  auto region = std::make_unique<Region>();
  region->name = name;
  region->density = density;
  region->lowerBound = top;
  region->upperBound = bottom;
  s.regions.push_back(std::move(region));
}

TEST(SeriesGeometry, XValuesAndTicksFollowTheIndicesShown) {
  DataSeries s = Series({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 500);
  EXPECT_DOUBLE_EQ(s.XOf(3), 150);
  s.first = 2;
  s.end = 6;
  const GraphPlan plan = PlanSeries(0, 0, 600, 400, s, ContinuousLine);
  EXPECT_DOUBLE_EQ(s.xMinimum, 100);
  EXPECT_DOUBLE_EQ(s.xMaximum, 250);  // the x of index 5, under the plot's right end
  ASSERT_EQ(plan.line.size(), 4u);
  // Index first at the y axis, index end − 1 at the plot's right end.
  EXPECT_EQ(plan.line.front().u, std::trunc(plan.plot.x));
  EXPECT_NEAR(plan.line.back().u, plan.plot.x + plan.plot.width, 1.0);
  // Labels at the x ticks, precision 2: 100, 130 … 250; y from 0 to 10 in fifths.
  const auto texts = Texts(plan);
  for (const char* label : {"1E+02", "1.3E+02", "2.5E+02", "0", "2", "10"})
    EXPECT_TRUE(Has(texts, label)) << label;
}

TEST(SeriesGeometry, GraphTypesSkipZerosAndADenseBarGraphTurnsToLines) {
  DataSeries s = Series({4, 0, 8, 0, 2}, 5);
  GraphPlan bars = PlanSeries(0, 0, 600, 400, s, BarGraph);
  ASSERT_EQ(bars.graphType, BarGraph);
  ASSERT_EQ(bars.bars.size(), 3u);
  // The first bar starts at its own x, the last one ends there; the middle one straddles it.
  const double p = bars.plot.width / 4;
  EXPECT_EQ(bars.bars[0].left, std::trunc(bars.plot.x));
  EXPECT_EQ(bars.bars[2].right, std::trunc(bars.plot.x + 4 * p));
  EXPECT_LT(bars.bars[1].left, std::trunc(bars.plot.x + 2 * p));
  EXPECT_GT(bars.bars[1].right, std::trunc(bars.plot.x + 2 * p));

  EXPECT_EQ(PlanSeries(0, 0, 600, 400, s, VerticalLines).verticals.size(), 3u);
  EXPECT_EQ(PlanSeries(0, 0, 600, 400, s, PointsGraph).points.size(), 4u);  // from first + 1
  EXPECT_TRUE(PlanSeries(0, 0, 600, 400, s, kNoDataGraph).line.empty());

  DataSeries dense = Series(std::vector<double>(500, 1.0), 500);
  EXPECT_EQ(PlanSeries(0, 0, 600, 400, dense, BarGraph).graphType, VerticalLines);
}

TEST(SeriesGeometry, OnePointSeriesAndEmptyProfiles) {
  // End index 1 is drawn as 2: the one value sits at the left end of a whole axis.
  DataSeries one = Series({0.3}, 20);
  const GraphPlan plan = PlanSeries(0, 0, 400, 300, one, ContinuousLine);
  ASSERT_EQ(plan.points.size(), 1u);
  EXPECT_DOUBLE_EQ(one.xMaximum, 20);
  DataSeries none = Series({}, 20);
  EXPECT_TRUE(PlanSeries(0, 0, 400, 300, none, BarGraph).bars.empty());
  // A profile of zeros still gets an axis of height 1.
  EXPECT_EQ(FullScale(3, 9, 0).yMaximum, 1);
  EXPECT_EQ(FullScale(3, 9, 5e-6).yMaximum, 1);
  EXPECT_EQ(FullScale(3, 9, 2).yMaximum, 2);
}

TEST(SeriesGeometry, AllElementsTileASquareGrid) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}};
  for (const auto& [cells, side] : cases) EXPECT_EQ(SquareGridSide(cells), side) << cells;
}

TEST(SeriesGeometry, LineScanProfilesAreLabelledByBeamPosition) {
  Simulation holder;
  holder.scanFrom = -100;
  holder.scanTo = 100;
  holder.scanStep = 50;
  holder.beByPosition = {0.3, 0.31, 0.5, 0.52, 0.51};
  const DataSeries be = MakeBeByPosition(holder, false);
  EXPECT_DOUBLE_EQ(be.XOf(0), -100);
  EXPECT_DOUBLE_EQ(be.XOf(4), 100);
  EXPECT_EQ(MakeBeByPosition(holder, true).Count(), 0);  // no sensor series
  EXPECT_EQ(BeByPositionCopy(holder).substr(0, 69),
            "BE by position\nPosition (nm)\tBE Coeff\n-100.000000\t0.300000\n-50.000000");

  // A line scan of one position.
  holder.beByPosition = {0.4};
  holder.xrayByPosition.push_back({"Cu", {std::vector<double>{2}, {1}, {0}}});
  DataSeries single = MakeBeByPosition(holder, false);
  single.SetScale(FullScale(1, single.xExtent, 0.4));
  EXPECT_EQ(PlanSeries(0, 0, 400, 300, single, ContinuousLine).points.size(), 1u);
  EXPECT_EQ(XRayIntensityCopy(holder, "Cu"),
            "Intensity by positon of Cu\nPosition(nm)\tK\tLIII\tMV\n"
            "-100.000000\t2.000000\t1.000000\t0.000000\n");
}

TEST(SeriesGeometry, XRayLineProfileSumsTheElementOverRegions) {
  Simulation point;
  point.xrayDepthStep = 10;
  point.xrayDepthDivisions = 2;
  for (int layer = 0; layer < 2; ++layer) {
    AddLayer(point, "L", 8.96, layer * 20.0, layer * 20.0 + 20.0);
    auto copper = std::make_unique<Element_Info>();
    copper->symbol = {'C', 'u', '\0'};
    copper->AllocateXRayArrays(2);
    copper->generatedIntensity = {2, 0, 0};
    copper->emittedIntensity = {1, 0, 0};
    copper->depthGenerated[0] = {1, 0.5};
    copper->depthEmitted[0] = {0.5, 0.25};
    point.regions.back()->elements.push_back(std::move(copper));
  }
  const XRayLineProfile k = MakeXRayLineProfile(point, "Cu", 0, false);
  ASSERT_TRUE(k.found);
  EXPECT_EQ(k.generatedTotal, 4);
  EXPECT_EQ(k.generated.values, (std::vector<double>{2, 1}));
  EXPECT_EQ(k.generated.title, "PRZ Layer K of Element Cu");
  EXPECT_EQ(k.emitted.title, "Absorbed PRZ Layer K of Element Cu");
  EXPECT_EQ(XRayLineText(k, false),
            "PRZ Layer K of Element Cu\nDepth (nm)\tIntensity\tIntensity "
            "Absorbed\n0\t2\t1\n10\t1\t0.5\n");
  EXPECT_EQ(XRayLineText(k, true),
            "PRZ Layer K of Element Cu\nDepth (nm)\tIntensity\tIntensity Absorbed\n"
            "0.000000\t2.000000\t1.000000\n10.000000\t1.000000\t0.500000\n");
  EXPECT_EQ(MakeXRayLineProfile(point, "Cu", 0, true).generated.title,
            "Radial XRay Distribution Layer K of Element Cu");
  EXPECT_FALSE(MakeXRayLineProfile(point, "Au", 0, false).found);
}

TEST(SeriesGeometry, MassDepthThroughTheLayers) {
  Simulation point;
  AddLayer(point, "Cu", 8.96, 0, 100);
  AddLayer(point, "Si", 2.33, 100, SUBSTRATE_EXTENT);
  const std::pair<double, double> cases[] = {{0, 0}, {50, 44.8}, {100, 89.6}, {200, 89.6 + 23.3}};
  for (const auto& [z, mass] : cases) EXPECT_NEAR(MassDepth(point, z), mass, 1e-9) << z;
  point.sampleKind = GrainBoundary;
  point.regions.front()->lowerBound = -SUBSTRATE_EXTENT;
  point.regions.front()->upperBound = 0;
  point.regions.back()->lowerBound = 0;
  point.beamX = 50;  // in the Si grain
  EXPECT_NEAR(MassDepth(point, 100), 23.3, 1e-9);
}

TEST(EnergyMapGeometry, CellsFrameAndLegend) {
  Simulation point;
  point.lateralRange = 1000;
  point.maximumRange = 500;
  EnergyMap map;
  map.columns = 4;
  map.rows = 2;
  map.cells = {0, 1, 2, 0, 0, 0, 4, 0};
  map.maximum = 4;
  const EnergyMapLayout layout = LayOutEnergyMap(point, map, 800, 600, false, 1.0);
  EXPECT_DOUBLE_EQ(layout.cellWidth, 200);
  EXPECT_DOUBLE_EQ(layout.cellHeight, 200);  // 500 nm / 2 at 0.8 px/nm
  const auto cells = PlanMapCells(map, layout);
  ASSERT_EQ(cells.size(), 3u);  // white cells are not drawn
  EXPECT_EQ(cells.back().left, 400);
  EXPECT_EQ(cells.back().top, 200);
  EXPECT_EQ(cells.back().grey, 0);
  // Zoom 2 about the beam at the surface: the centre column stays, the depth doubles.
  const EnergyMapLayout zoomed = LayOutEnergyMap(point, map, 800, 600, false, 2.0);
  EXPECT_EQ(zoomed.At(2, 1).u, 400);
  EXPECT_EQ(zoomed.At(2, 1).v, 400);
  EXPECT_EQ(zoomed.At(3, 0).u, 800);

  map.maximum = 0;  // before the point has ended: every cell white
  EXPECT_TRUE(PlanMapCells(map, layout).empty());

  // Legend entries 0.025 × height apart from 0.81 × height, labelled in percent.
  const EnergyLegend legend = PlanEnergyLegend(800, 600);
  ASSERT_EQ(legend.entries.size(), 6u);
  EXPECT_EQ(legend.entries[0].from.v, 486);
  EXPECT_EQ(legend.entries[1].from.v, 501);
  EXPECT_EQ(legend.entries[0].label, "5.0%");
  EXPECT_EQ(legend.entries[5].label, "90.0%");
  EXPECT_EQ(legend.left, 80);
  EXPECT_EQ(legend.bottom, 570);

  // The grid's labels: depth down the right side, lateral distance from the beam across.
  DisplayOptions options;
  point.beamX = 100;
  AddLayer(point, "Au", 19.3, 0, 50);
  const FramePlan frame = PlanEnergyMapFrame(point, layout, options, true);
  std::vector<std::string> texts;
  for (const FrameText& t : frame.texts) texts.push_back(t.text);
  for (const char* label :
       {" Au", " Au 50.00 nm", "0.0 nm", "150.0 nm", "100.0 nm", "300.0 nm", "-100.0 nm"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
}

TEST(EnergyMapGeometry, EquiEnergyLinesInPixels) {
  Simulation point;
  point.lateralRange = 300;
  point.maximumRange = 300;
  EnergyMap map;
  map.columns = 3;
  map.rows = 3;
  map.cells = {0, 0, 0, 0, 10, 0, 0, 0, 0};
  map.maximum = 10;
  const EnergyMapLayout layout = LayOutEnergyMap(point, map, 300, 300, false, 1.0);
  const auto lines = PlanEquiEnergyLines(map, layout, false);
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& level : lines) {
    ASSERT_EQ(level.size(), 4u);  // a diamond round the hot cell at every level
    for (const FrameLine& l : level) {
      // Midway crossings: between the centres at 150 and 50 or 250.
      for (const double v : {l.from.u, l.from.v, l.to.u, l.to.v})
        EXPECT_TRUE(v == 100 || v == 150 || v == 200) << v;
    }
  }
  EXPECT_EQ(lines[1].front().colour, 0xFF0000u);
}

}  // namespace
