#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "results/Deposition.h"
#include "results/DepositionMaps.h"
#include "results/TextExport.h"
#include "simulation/record/simul.h"

namespace {

EnergyMap Square(int n, std::vector<double> cells) {
  EnergyMap map;
  map.columns = n;
  map.rows = static_cast<int>(cells.size()) / n;
  map.cells = std::move(cells);
  map.maximum = *std::max_element(map.cells.begin(), map.cells.end());
  return map;
}

// A line is closed when every end of its pieces is shared by exactly two distinct pieces (a
// piece may be traced from both its ends).
bool Closed(const std::vector<MapSegment>& segments) {
  using End = std::pair<long, long>;
  const auto end = [](double x, double y) {
    return End{std::lround(x * 1e9), std::lround(y * 1e9)};
  };
  std::set<std::pair<End, End>> pieces;
  for (const MapSegment& s : segments) {
    const End a = end(s.x0, s.y0), b = end(s.x1, s.y1);
    pieces.insert(std::minmax(a, b));
  }
  std::map<End, int> uses;
  for (const auto& [a, b] : pieces) {
    ++uses[a];
    ++uses[b];
  }
  for (const auto& [at, count] : uses) {
    if (count != 2) return false;
  }
  return !pieces.empty();
}

TEST(EnergyMaps, MapIsOnePlaneOrTheSumOverTheProjectedAxis) {
  // 2 × 2 × 2 grid, cell (i, j, k) = 1 + i + 2j + 4k.
  const std::vector<double> grid = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<int, 3> n = {2, 2, 2};
  struct Case {
    EnergyMapChoice choice;
    std::vector<double> cells;
    double maximum;
  } cases[] = {
      {{false, false, 1}, {3, 4, 7, 8}, 100},  // XZ plane y = 1: against the whole grid's maximum
      {{false, true, 0}, {4, 6, 12, 14}, 14},  // XZ summed over y
      {{true, false, 1}, {5, 6, 7, 8}, 8},     // XY plane z = 1: its own maximum
      {{true, true, 0}, {6, 8, 10, 12}, 12},   // XY summed over z
      {{false, false, 9}, {3, 4, 7, 8}, 100},  // a plane beyond the grid: the last one
  };
  for (const Case& c : cases) {
    const EnergyMap map = BuildEnergyMap(grid, n, c.choice, 100);
    EXPECT_EQ(map.cells, c.cells);
    EXPECT_EQ(map.maximum, c.maximum);
    EXPECT_EQ(map.columns, 2);
    EXPECT_EQ(map.rows, 2);
  }
  EXPECT_TRUE(BuildEnergyMap({}, n, {}, 0).cells.empty());
  EXPECT_TRUE(BuildEnergyMap(grid, {2, 2, 3}, {}, 0).cells.empty());
}

TEST(EnergyMaps, GreyLevelsRunFromWhiteToBlackAndStayWhiteWithoutAMaximum) {
  const struct {
    double value, maximum;
    int grey;
  } cases[] = {{0, 10, 255},  {10, 10, 0}, {5, 10, 128}, {12, 10, 0},
               {-1, 10, 255}, {3, 0, 255}, {3, -1, 255}, {NAN, 10, 255}};
  for (const auto& c : cases) EXPECT_EQ(GreyLevel(c.value, c.maximum), c.grey) << c.value;
}

TEST(EnergyMaps, OneHotCellIsRingedByAClosedDiamondAtInterpolatedCrossings) {
  EnergyMap map = Square(3, {0, 0, 0, 0, 10, 0, 0, 0, 0});
  const auto interpolated = TraceEquiEnergy(map, 2.5, true);
  ASSERT_EQ(interpolated.size(), 4u);
  EXPECT_TRUE(Closed(interpolated));
  // The crossing towards (1, 2) lies at (10 − 2.5) / 10 of the way from centre to centre.
  std::set<std::pair<double, double>> ends;
  for (const MapSegment& s : interpolated) {
    ends.insert({s.x0, s.y0});
    ends.insert({s.x1, s.y1});
  }
  EXPECT_TRUE(ends.count({1.5, 1.5 + 0.75}));
  EXPECT_TRUE(ends.count({1.5 - 0.75, 1.5}));

  for (const MapSegment& s : TraceEquiEnergy(map, 2.5, false)) {
    for (const double v : {s.x0, s.y0, s.x1, s.y1}) EXPECT_TRUE(v == 1.0 || v == 1.5 || v == 2.0);
  }
}

TEST(EnergyMaps, NoLinesOnAFlatOrEmptyMapOrOneWithoutInteriorCells) {
  EXPECT_TRUE(TraceEquiEnergy(Square(3, std::vector<double>(9, 0.0)), 0.0, true).empty());
  EXPECT_TRUE(TraceEquiEnergy(Square(3, std::vector<double>(9, 4.0)), 2.0, true).empty());
  EXPECT_TRUE(TraceEquiEnergy(Square(2, {0, 9, 9, 0}), 4.5, true).empty());
  EXPECT_TRUE(TraceEquiEnergy(EnergyMap{}, 1.0, true).empty());
  // A level equal to a cell's value is not crossed there (both comparisons strict).
  EXPECT_TRUE(TraceEquiEnergy(Square(3, {0, 0, 0, 0, 10, 0, 0, 0, 0}), 10.0, true).empty());
}

TEST(EnergyMaps, NestedLevelsGiveNestedClosedLinesAroundAPeak) {
  // A cone on a 9 × 9 map: every level gives one closed ring, smaller as the level rises.
  std::vector<double> cells;
  for (int k = 0; k < 9; ++k) {
    for (int i = 0; i < 9; ++i) cells.push_back(10.0 - std::hypot(i - 4.0, k - 4.0));
  }
  const EnergyMap map = Square(9, cells);
  double previousReach = 1e9;
  for (const double fraction : kEquiEnergyLevels) {
    // Levels between cell values (a level equal to a cell's value is crossed on neither side).
    const auto segments = TraceEquiEnergy(map, 7.1 + fraction * 2.5, true);
    ASSERT_TRUE(Closed(segments)) << fraction;
    double reach = 0;
    for (const MapSegment& s : segments)
      reach = std::max(reach, std::hypot(s.x0 - 4.5, s.y0 - 4.5));
    EXPECT_LT(reach, previousReach);
    previousReach = reach;
  }
}

TEST(EnergyMaps, TheLinesOfASaddleStayOnTheirOwnHill) {
  // Two hills in opposite quadrants and a pass at the centre (2, 2): a level above the pass
  // gives one line round each hill, none joining them across the pass.
  std::vector<double> cells;
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 5; ++i) cells.push_back((i - 2.0) * (k - 2.0));
  }
  const auto segments = TraceEquiEnergy(Square(5, cells), 0.5, true);
  int upperLeft = 0, lowerRight = 0;
  for (const MapSegment& s : segments) {
    // The pass's centre is at (2.5, 2.5) in cell units: each segment on one side of the
    // diagonal through it.
    const bool first = s.x0 + s.y0 < 5, second = s.x1 + s.y1 < 5;
    EXPECT_EQ(first, second);
    (first ? upperLeft : lowerRight) += 1;
  }
  EXPECT_GT(upperLeft, 0);
  EXPECT_EQ(upperLeft, lowerRight);
}

TEST(CLProfiles, ByDepthAndByRadiusInPercent) {
  // 2 × 2 × 3 grid: layer k holds k + 1 in each of its four cells.
  std::vector<double> grid;
  for (int k = 0; k < 3; ++k) grid.insert(grid.end(), 4, k + 1.0);
  const auto depth = CLByDepth(grid, {2, 2, 3});
  ASSERT_EQ(depth.size(), 3u);
  EXPECT_NEAR(depth[0], 100.0 / 6, 1e-12);
  EXPECT_NEAR(depth[2], 50.0, 1e-12);

  // One hot column under the beam of a 4 × 4 × 1 grid: the four centre cells lie in ring 0.
  std::vector<double> column(16, 0.0);
  for (int index : {5, 6, 9, 10}) column[static_cast<std::size_t>(index)] = 1.0;
  const auto radius = CLByRadius(column, {4, 4, 1}, 40.0);
  ASSERT_EQ(radius.size(), 4u);
  EXPECT_NEAR(radius[0], 100.0, 1e-12);
  EXPECT_EQ(radius[1], 0.0);
  // Uniform energy: the outer rings, thinly filled for their area, fall from the axis.
  const auto uniform = CLByRadius(std::vector<double>(16, 1.0), {4, 4, 1}, 40.0);
  EXPECT_GT(uniform[0], uniform[1]);
  double sum = 0;
  for (double v : uniform) sum += v;
  EXPECT_NEAR(sum, 100.0, 1e-9);

  for (const auto& empty : {CLByDepth(std::vector<double>(12, 0.0), {2, 2, 3}),
                            CLByRadius(std::vector<double>(12, 0.0), {2, 2, 3}, 10.0)}) {
    for (double v : empty) EXPECT_EQ(v, 0.0);
  }
  EXPECT_TRUE(CLByDepth({1, 2}, {2, 2, 3}).empty());
}

TEST(EnergyMaps, ExportsTheDiffusedGridWhenDiffusionIsOn) {
  Simulation point;
  point.deposDivisions = {3, 3, 3};
  point.lateralRange = 30;
  point.maximumRange = 30;
  point.EnergyGrid.assign(27, 0.0);
  point.EnergyGrid[13] = 1.0;  // the centre cell
  point.MaxEnergyDensity = 1.0;
  std::ostringstream raw;
  ASSERT_TRUE(WriteDepositionText(raw, point));
  EXPECT_NE(raw.str().find("Maximum Energy Density:1\n"), std::string::npos);

  point.diffusionEnabled = 1;
  point.diffusionLength = 10;
  point.surfaceFactor = 0;
  std::ostringstream spread;
  ASSERT_TRUE(WriteDepositionText(spread, point));
  ASSERT_EQ(point.DiffusedGrid.size(), 27u);
  EXPECT_EQ(&ShownDepositionGrid(point), &point.DiffusedGrid);
  EXPECT_GT(point.DiffusedGrid[12], 0.0);  // the neighbour received some
  std::ostringstream largest;
  largest << "Maximum Energy Density:"
          << *std::max_element(point.DiffusedGrid.begin(), point.DiffusedGrid.end()) << '\n';
  EXPECT_NE(spread.str().find(largest.str()), std::string::npos);
  EXPECT_NE(spread.str(), raw.str());
  // A change of length recomputes it, and so does a change of the grid: more electrons, or the
  // division by their count at the end of the point.
  const double before = point.DiffusedGrid[12];
  point.diffusionLength = 100;
  ShownDepositionGrid(point);
  EXPECT_NE(point.DiffusedGrid[12], before);
  point.electronsSimulated = 4;
  const double summed = ShownDepositionGrid(point)[12];
  NormalizeEnergyGrid(point);
  EXPECT_DOUBLE_EQ(ShownDepositionGrid(point)[12], summed / 4);
  EXPECT_DOUBLE_EQ(ShownDepositionGrid(point)[12], summed / 4);  // and only then
}

TEST(EnergyMaps, XRayIntensityByPositionLabelsEachRowWithItsBeamPosition) {
  Simulation holder;
  holder.scanFrom = -20;
  holder.scanStep = 15;
  holder.xrayByPosition.push_back({"Cu", {std::vector<double>{1, 2}, {0.5, 0.25}, {0, 0}}});
  std::ostringstream out;
  ASSERT_TRUE(WriteXRayIntensityText(out, holder, "Cu"));
  EXPECT_EQ(
      out.str(),
      "Intensity by positon of Cu\nPosition(nm)\tK\tLIII\tMV\n-20\t1\t0.5\t0\n-5\t2\t0.25\t0\n");
  std::ostringstream none;
  EXPECT_FALSE(WriteXRayIntensityText(none, holder, "Si"));
}

}  // namespace
