// The drawing maths of the trajectory and graph displays, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "dialogs/DisplayDialogRules.h"
#include "display/GraphGeometry.h"
#include "display/OptionsGraph.h"
#include "display/TrajectoryGeometry.h"
#include "results/Distribution.h"
#include "simulation/io/SimulationFile.h"
#include "simulation/record/Region.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"

TEST(TrajectoryGeometry, FullScaleRounding) {
  const std::pair<double, double> cases[] = {
      {0, 5},     {-3, 5},      {10, 15},       {99, 100},         {1234, 1250},
      {500, 550}, {5000, 5500}, {50000, 55000}, {std::nan(""), 5},
  };
  for (const auto& [range, full] : cases) EXPECT_EQ(FullScale(range), full) << range;
}

TEST(TrajectoryGeometry, ScalesAndProjections) {
  Simulation point;
  point.minX = -400;
  point.maxX = 600;  // range 1000 → 1050
  point.minY = -100;
  point.maxY = 100;  // 200 → 205
  point.minZ = 0;
  point.maxZ = 2000;  // 2000 → 2050
  const TrajectoryScale s = ScaleFromExtents(point, 640, 480);
  EXPECT_DOUBLE_EQ(s.y, 480 / 205.0);
  EXPECT_DOUBLE_EQ(s.z, 480 / 2050.0);  // the smaller of x's and z's fits both
  EXPECT_DOUBLE_EQ(s.x, s.z);

  const TrajectoryScale unit{2.0, 3.0, 4.0};
  struct Case {
    int projection;
    double u, v;
  };
  const Case cases[] = {{ProjectXZ, 10 * 2 + 320, 30 * 4},
                        {ProjectYZ, 20 * 3 + 320, 30 * 4},
                        {ProjectXY, 10 * 2 + 320, 20 * 3 + 240}};
  for (const Case& c : cases) {
    const Pixel p = TrajectoryView(c.projection, unit, Camera{}, 641, 481).Of(10, 20, 30);
    EXPECT_DOUBLE_EQ(p.u, c.u) << c.projection;
    EXPECT_DOUBLE_EQ(p.v, c.v) << c.projection;
  }
  // The perspective: trajectories pass (x, z, y); a 90° turn of the second angle brings x into
  // depth.
  Camera camera;
  camera.distance = 10;
  camera.offsets = {0, 0, 100};
  const Pixel straight = TrajectoryView(Project3D, unit, camera, 0, 0).Of(20, 10, 0);
  EXPECT_DOUBLE_EQ(straight.u, 20 * 10 / 100.0);  // o = x, m = z + 100
  EXPECT_DOUBLE_EQ(straight.v, 10 * 10 / 100.0);  // g = y
  camera.angles = {0, std::acos(-1.0) / 2, 0};
  const Pixel turned = TrajectoryView(Project3D, unit, camera, 0, 0).Of(20, 0, 50);
  EXPECT_NEAR(turned.u, 50 * 10 / 80.0, 1e-9);  // o = f = z, m = −x + 100
  camera.distance = 0;
  const Pixel none = TrajectoryView(Project3D, unit, camera, 0, 0).Of(20, 0, 50);
  EXPECT_EQ(none.u, 0.0);
}

TEST(TrajectoryGeometry, RunCameraKeepsTheVolumeInFrontAndCentred) {
  Simulation point;
  point.minX = -800;
  point.maxX = 800;
  point.minY = -800;
  point.maxY = 800;
  point.minZ = -5;
  point.maxZ = 1200;
  const TrajectoryScale scale = ScaleFromExtents(point, 800, 600);
  const Camera camera = RunCamera(point, Camera{}, scale);
  const TrajectoryView view(Project3D, scale, camera, 800, 600);
  const Pixel middle = view.Of(0, 0, (point.minZ + point.maxZ) / 2);
  EXPECT_NEAR(middle.u, 400, 1e-6);
  EXPECT_NEAR(middle.v, 300, 1e-6);
  for (double x : {-800.0, 800.0}) {
    for (double z : {-5.0, 1200.0}) {
      const Pixel corner = view.Of(x, 800, z);
      EXPECT_TRUE(std::isfinite(corner.u) && std::isfinite(corner.v));
      EXPECT_GT(corner.u, -800);
      EXPECT_LT(corner.u, 1600);
    }
  }
}

namespace {

Trajectory Path(std::initializer_list<std::array<double, 4>> points) {
  Trajectory t;
  for (const auto& p : points) {
    TrajectoryPoint point;
    point.x = p[0];
    point.z = p[1];
    point.energy = p[2];
    point.crossedBoundary = static_cast<int>(p[3]);
    t.points.push_back(point);
  }
  return t;
}

}  // namespace

TEST(TrajectoryGeometry, PathResolutionColoursAndMarks) {
  const TrajectoryView view(ProjectXZ, {1, 1, 1}, Camera{}, 200, 750);
  DisplayOptions display;
  display.trajectoryResolution = 2.0;
  // The second point is exactly 2 pixels off horizontally: skipped; the third lies on a
  // boundary: kept however close.
  Trajectory t = Path({{0, 0, 20, 0}, {2, 10, 15, 0}, {3, 11, 10, 1}, {20, 30, 0.04, 0}});
  TrajectoryPath path = PlanTrajectory(t, view, display, 0.05);
  ASSERT_EQ(path.steps.size(), 2u);
  EXPECT_EQ(path.steps[0].to.u, 3 + 100);
  EXPECT_EQ(path.steps[0].colour, MakeRgb(0, 0, 255));
  EXPECT_FALSE(path.steps[0].mark);

  display.trajectoryColoration = 2;  // by energy: 10 of 20 keV
  display.showCollisions = 3;        // at the end of the path
  path = PlanTrajectory(t, view, display, 0.05);
  EXPECT_EQ(path.steps[0].colour, MakeRgb(127, 127, 128));
  EXPECT_FALSE(path.steps[0].mark);
  EXPECT_TRUE(path.steps[1].mark);
  EXPECT_DOUBLE_EQ(path.steps[1].markRadius, 2.0);

  display.trajectoryColoration = 3;  // invisible: marks only
  t.backscattered = 1;
  path = PlanTrajectory(t, view, display, 0.05);
  EXPECT_FALSE(path.steps[0].line);
  EXPECT_EQ(path.steps[0].colour, MakeRgb(255, 0, 0));  // backscattered shown in red
  EXPECT_EQ(path.steps[0].penWidth, 2);
}

TEST(TrajectoryGeometry, LiveDrawingFollowsRetention) {
  Simulation settings;
  settings.displayedTrajectories = 10;
  settings.retentionSampling = 0;
  EXPECT_EQ(OnElectronAdded(0, settings, 1), AddAction::Nothing);
  EXPECT_EQ(OnElectronAdded(1, settings, 1), AddAction::StartFrame);
  EXPECT_EQ(OnElectronAdded(30, settings, 1), AddAction::Draw);
  EXPECT_EQ(OnElectronAdded(31, settings, 1), AddAction::Nothing);
  settings.retentionSampling = 1;
  EXPECT_EQ(OnElectronAdded(40, settings, 20), AddAction::Draw);
  EXPECT_EQ(OnElectronAdded(41, settings, 20), AddAction::Nothing);
}

TEST(TrajectoryGeometry, FramesOfBothSampleKinds) {
  Simulation point;
  point.electronsSimulated = 5;
  auto layer = std::make_unique<Region>();
  layer->name = "Au";
  layer->lowerBound = 0;
  layer->upperBound = 50;
  auto substrate = std::make_unique<Region>();
  substrate->name = "Si";
  substrate->lowerBound = 50;
  substrate->upperBound = SUBSTRATE_EXTENT;
  point.regions.push_back(std::move(layer));
  point.regions.push_back(std::move(substrate));
  DisplayOptions grid;
  const TrajectoryView xz(ProjectXZ, {0.5, 0.5, 0.5}, Camera{}, 600, 500);
  const FramePlan plan = PlanFrame(point, xz, grid);
  EXPECT_EQ(plan.fontHeight, 14);
  // Five horizontal and 2 × 2 + 1 vertical grid lines, then the regions' lines.
  int dotted = 0;
  for (const FrameLine& line : plan.lines) dotted += line.style == FrameLine::Dotted;
  EXPECT_EQ(dotted, 10);
  // Each layer's labels lie on its own side of its lines: the film's depth over its bottom,
  // the substrate's name under its top.
  bool substrateLabel = false, filmLabel = false;
  for (const FrameText& text : plan.texts) {
    filmLabel |= text.text == " Au 50.00 nm" && text.at.v == 25 - 15;
    substrateLabel |= text.text == " Si" && text.at.v == 26 + 3;
    EXPECT_NE(text.text, " Si 50.00 nm");
    EXPECT_NE(text.text, "-0.0 nm");  // one label at the centre
  }
  EXPECT_TRUE(substrateLabel);
  EXPECT_TRUE(filmLabel);
  EXPECT_TRUE(PlanFrame(point, TrajectoryView(ProjectXY, {1, 1, 1}, Camera{}, 600, 500), grid)
                  .lines.empty());

  // Grains: a left substrate reaching to −∞ is labelled at the left edge.
  point.sampleKind = GrainBoundary;
  point.regions.front()->lowerBound = -SUBSTRATE_EXTENT;
  point.regions.front()->upperBound = 0;
  point.regions.back()->lowerBound = 0;
  point.regions.back()->upperBound = 80;
  const FramePlan grains = PlanFrame(point, xz, grid);
  bool left = false, width = false;
  for (const FrameText& text : grains.texts) {
    left |= text.text == " Au Substrate" && text.align == FrameText::Left && text.at.u == 0;
    width |= text.text == " Si 80.00 nm" && text.align == FrameText::Centre;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(width);
  for (const FrameLine& line : grains.lines) EXPECT_GT(line.from.u, -1e5);
}

namespace {

Distribution Histogram(int bins, double min, double max, bool log = false) {
  Distribution d(bins, min, max, log, "Title", "X (nm)", "Hits");
  for (int i = 0; i < bins; ++i) d.values[static_cast<std::size_t>(i)] = i;
  d.UpdateStatistics();
  return d;
}

}  // namespace

TEST(GraphGeometry, AxesTicksAndLabels) {
  OptionsGraph options;
  Distribution d = Histogram(11, 0, 100);
  ResetGraphScale(options, d);
  EXPECT_EQ(options.endBin, 11);
  EXPECT_DOUBLE_EQ(options.xMaximum, d.ValueOfBin(11));  // one step beyond the last bin
  EXPECT_EQ(options.yMaximum, 10);

  GraphPlan plan = PlanGraph(0, 0, 525, 500, options, d);
  int xLabels = 0;
  for (const GraphText& text : plan.texts)
    xLabels += text.top && !text.upward && text.fontHeight == 14;
  // Title, two axis labels, six y labels, six of the eleven x ticks labelled (even ones).
  EXPECT_EQ(plan.ticks.size(), 6u + 11u);
  EXPECT_EQ(plan.texts.size(), 3u + 6u + 6u);
  EXPECT_EQ(plan.texts[0].text, "Title");
  EXPECT_TRUE(plan.texts[2].upward);
  options.tabsX = 2;
  plan = PlanGraph(0, 0, 525, 500, options, d);
  EXPECT_EQ(plan.texts.size(), 3u + 6u + 3u);  // every x tick labelled

  options.showScales = 0;  // only the data, in the rectangle less 25 pixels of width
  options.graphType = VerticalLines;
  plan = PlanGraph(0, 0, 525, 500, options, d);
  EXPECT_TRUE(plan.texts.empty());
  EXPECT_TRUE(plan.axes.empty());
  ASSERT_EQ(plan.verticals.size(), 11u);
  EXPECT_EQ(plan.verticals.back().to.v, 0);  // the largest bin reaches the top
  EXPECT_EQ(plan.verticals.front().to.v, 500);
  for (const GraphLine& line : plan.verticals) EXPECT_LE(line.from.u, 500);
  EXPECT_EQ(TickLabel(0.000123456, 3), "0.000123");
  EXPECT_EQ(TickLabel(1234567, 2), "1.2E+06");
}

TEST(GraphGeometry, DataEdgeCases) {
  OptionsGraph options;
  options.showScales = 0;
  // One bin: decorations only.
  Distribution one = Histogram(1, 0, 10);
  ResetGraphScale(options, one);
  GraphPlan plan = PlanGraph(0, 0, 325, 300, options, one);
  EXPECT_TRUE(plan.bars.empty());
  // All zero, and a y range of zero width: flat bars on the base line, no NaN.
  Distribution zero(20, 0, 10, false, "Zero", "x", "y");
  ResetGraphScale(options, zero);
  plan = PlanGraph(0, 0, 325, 300, options, zero);
  ASSERT_FALSE(plan.bars.empty());
  for (const GraphBar& bar : plan.bars) {
    EXPECT_TRUE(std::isfinite(bar.top));
    EXPECT_LE(bar.top, bar.bottom);
    EXPECT_GE(bar.top, 0);
  }
  // A user range below the data: bars are cut at the top of the plot, never above it.
  Distribution d = Histogram(20, 0, 10);
  ResetGraphScale(options, d);
  options.yMaximum = 5;
  plan = PlanGraph(0, 0, 325, 300, options, d);
  for (const GraphBar& bar : plan.bars) EXPECT_GE(bar.top, 1);
  // A Bar graph of 500 bins in 300 pixels turns to Vertical Lines and stays so.
  Distribution dense = Histogram(500, 0, 1000);
  ResetGraphScale(options, dense);
  options.graphType = BarGraph;
  plan = PlanGraph(0, 0, 325, 300, options, dense);
  EXPECT_EQ(plan.graphType, VerticalLines);
  EXPECT_EQ(options.graphType, VerticalLines);
  // Log bins: equal steps in the logarithm are equal steps in pixels.
  Distribution log = Histogram(3, 1, 100, true);
  ResetGraphScale(options, log);
  options.graphType = ContinuousLine;
  plan = PlanGraph(0, 0, 325, 300, options, log);
  ASSERT_EQ(plan.line.size(), 3u);
  EXPECT_NEAR(plan.line[2].u - plan.line[1].u, plan.line[1].u - d.BinAxisCoordinate(0, 0, 1, 1), 2);
}

TEST(GraphGeometry, GridOfAllGraphs) {
  const std::pair<int, GraphGrid> cases[] = {{1, {1, 1}}, {2, {2, 2}}, {4, {2, 2}},
                                             {5, {3, 2}}, {6, {3, 2}}, {8, {3, 3}}};
  for (const auto& [cells, grid] : cases) {
    EXPECT_EQ(GridForCells(cells).columns, grid.columns) << cells;
    EXPECT_EQ(GridForCells(cells).rows, grid.rows) << cells;
  }
}

TEST(OptionsGraph, StoredFormAndDamagedFiles) {
  OptionsGraph options;
  options.graphType = PointsGraph;
  options.tabsX = 4;
  options.colour = 0x123456;
  std::stringstream stream;
  options.Write(stream);
  const std::string bytes = stream.str();
  ASSERT_EQ(bytes.size(), 16u + 4u + 8u * 4u + 16u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("*GRAPH_OPT_BEG%") + '\0');
  EXPECT_EQ(bytes.substr(16, 4), std::string("\xC5\xA8\x3D\x00", 4));  // 4040901
  OptionsGraph read;
  std::stringstream in(bytes);
  read.Read(in);
  EXPECT_EQ(read.graphType, PointsGraph);
  EXPECT_EQ(read.tabsX, 4);
  EXPECT_EQ(read.colour, 0x123456u);

  // An old record holds only its version: the options stay as they were.
  std::stringstream old;
  WriteTag(old, "GRAPH_OPT_BEG");
  old.write("\x00\x00\x00\x00", 4);
  OptionsGraph kept;
  kept.tabsY = 7;
  kept.Read(old);
  EXPECT_EQ(kept.tabsY, 7);
  // A record cut off changes nothing and says so; impossible values keep their defaults.
  std::stringstream cut(bytes.substr(0, 30));
  EXPECT_THROW(kept.Read(cut), std::exception);
  EXPECT_EQ(kept.tabsY, 7);
  std::string bad = bytes;
  bad[16 + 4 + 5 * 4] = 0;  // tabs x = 0
  std::stringstream badIn(bad);
  kept.Read(badIn);
  EXPECT_EQ(kept.tabsX, 10);
  EXPECT_EQ(kept.LoadFromFile("/nonexistent/Graph_Settings_Defaults.dat"), 5);
}

TEST(DisplayDialogRules, ConversionsOfTheDisplayDialogs) {
  EXPECT_NEAR(ResolutionShown(0.6), 94.0, 1e-12);
  EXPECT_EQ(ResolutionStored(100), 0.0);
  EXPECT_NEAR(ResolutionStored(94), 0.6, 1e-12);
  EXPECT_EQ(ZForX(1000, 400, 200), 500.0);
  EXPECT_EQ(XForZ(500, 400, 200), 1000.0);
  EXPECT_EQ(NumberOrZero("12.5 nm"), 12.5);
  EXPECT_EQ(NumberOrZero("x"), 0.0);
  // An end bin typed shows its bin's position as the horizontal maximum, and back.
  Distribution d(50, 0, 49, false, "T", "x", "y");
  OptionsGraph options;
  SetEndBin(options, d, 10);
  EXPECT_EQ(options.xMaximum, d.ValueOfBin(10));
  SetXMinimum(options, d, d.ValueOfBin(4) + 0.25);
  EXPECT_EQ(options.firstBin, 4);
}

TEST(DisplayDialogRules, DetectorAngles) {
  const std::pair<double, double> takeOff[] = {{-30, 0}, {-90, 180}, {200, 180},
                                               {45, 45}, {0, 0},     {180, 180}};
  for (const auto& [typed, kept] : takeOff) EXPECT_EQ(LimitTakeOff(typed), kept) << typed;
  EXPECT_EQ(LimitAzimuth(250), 180);
  EXPECT_EQ(LimitAzimuth(-250), -180);
  EXPECT_EQ(DirectionAngle(0, 5), 90);
  EXPECT_EQ(DirectionAngle(0, -5), 270);
  EXPECT_NEAR(DirectionAngle(-1, 0), 180, 1e-4);
  EXPECT_NEAR(DirectionAngle(1, -1), 315, 1e-4);
}

TEST(DisplayDialogRules, SeriesIndicesAndExtents) {
  EXPECT_EQ(IndexToExtent(50, 500, 1000.0), 100.0);
  EXPECT_EQ(ExtentToIndex(100.0, 500, 1000.0), 50);
  EXPECT_EQ(ExtentToIndex(100.0, 500, 0.0), 0);  // no extent: no index
  EXPECT_EQ(IndexToExtent(5, 0, 1000.0), 0.0);
}
