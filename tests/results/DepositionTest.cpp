#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "results/Deposition.h"
#include "results/DepositionPlan.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"

namespace {

// A 10 × 10 × 10 grid of 10 nm cells: x and y from −50 to 50 nm around the beam, z 0 … 100 nm.
Simulation& TenNanometreGrid(Simulation& s) {
  s.deposDivisions = {10, 10, 10};
  s.lateralRange = 100.0;
  s.maximumRange = 100.0;
  return s;
}

TrajectoryPoint At(double x, double y, double z, double energy) {
  TrajectoryPoint p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.energy = energy;
  return p;
}

// One flight from P to Q whose energy falls by `loss`.
Trajectory Flight(TrajectoryPoint p, TrajectoryPoint q) {
  const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  p.stepLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  Trajectory t;
  t.points = {p, q};
  return t;
}

double Cell(const Simulation& s, int i, int j, int k) {
  return s.EnergyGrid[static_cast<std::size_t>(i + 10 * (j + 10 * k))];
}

// Length of the segment P → Q inside the box [lo, hi] (slab clipping), an oracle for the walk.
double LengthInBox(const TrajectoryPoint& p, const TrajectoryPoint& q, const double lo[3],
                   const double hi[3]) {
  const double from[3] = {p.x, p.y, p.z}, to[3] = {q.x, q.y, q.z};
  double t0 = 0.0, t1 = 1.0;
  for (int a = 0; a < 3; ++a) {
    const double d = to[a] - from[a];
    if (d == 0.0) {
      if (from[a] < lo[a] || from[a] > hi[a]) return 0.0;
      continue;
    }
    double ta = (lo[a] - from[a]) / d, tb = (hi[a] - from[a]) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  return t1 > t0 ? (t1 - t0) * std::sqrt(dx * dx + dy * dy + dz * dz) : 0.0;
}

TEST(DepositionCell, TruncatesTowardZeroAndFoldsTheOutside) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double scaled;
    int cell;
  } cases[] = {{0.0, 0},     {9.99, 9},  {-0.5, 0},   {-1.0, -1},
               {-1e300, -1}, {10.0, 10}, {1e300, 10}, {nan, -1}};
  for (const auto& c : cases) EXPECT_EQ(DepositionCell(c.scaled, 10), c.cell) << c.scaled;
}

TEST(DepositEnergy, FlightsCreditTheCellsByTheLengthRunInEach) {
  Simulation s;
  TenNanometreGrid(s);
  // Inside one cell (5, 5, 0): the whole loss there; the grids are created by this first call.
  EXPECT_TRUE(DepositEnergy(s, Flight(At(1, 1, 1, 10.0), At(4, 2, 5, 9.5))).empty());
  ASSERT_EQ(s.EnergyGrid.size(), 1000u);
  EXPECT_EQ(s.DiffusedGrid.size(), 1000u);
  EXPECT_DOUBLE_EQ(Cell(s, 5, 5, 0), 0.5);
  EXPECT_DOUBLE_EQ(std::accumulate(s.EnergyGrid.begin(), s.EnergyGrid.end(), 0.0), 0.5);

  // Across the x face at 0: 6 nm in cell 4, 4 nm in cell 5, 0.1 keV/nm.
  Simulation across;
  TenNanometreGrid(across);
  DepositEnergy(across, Flight(At(-6, 1, 11, 10.0), At(4, 1, 11, 9.0)));
  EXPECT_NEAR(Cell(across, 4, 5, 1), 0.6, 1e-12);
  EXPECT_NEAR(Cell(across, 5, 5, 1), 0.4, 1e-12);

  // Slightly above the surface still belongs to layer 0; a whole cell above, to nothing.
  Simulation above;
  TenNanometreGrid(above);
  DepositEnergy(above, Flight(At(1, 1, 4, 10.0), At(1, 1, -4, 9.2)));
  EXPECT_NEAR(Cell(above, 5, 5, 0), 0.8, 1e-12);
  DepositEnergy(above, Flight(At(1, 1, -12, 10.0), At(1, 1, -18, 9.0)));
  EXPECT_NEAR(std::accumulate(above.EnergyGrid.begin(), above.EnergyGrid.end(), 0.0), 0.8, 1e-12);
}

TEST(DepositEnergy, EveryCellGetsTheLossAlongItsPieceOfTheFlight) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> inside(-49.0, 49.0);
  for (int flight = 0; flight < 300; ++flight) {
    Simulation s;
    TenNanometreGrid(s);
    const TrajectoryPoint p = At(inside(random), inside(random), inside(random) + 50, 20.0);
    const TrajectoryPoint q = At(inside(random), inside(random), inside(random) + 50, 19.0);
    const Trajectory t = Flight(p, q);
    DepositEnergy(s, t);
    const double g = 1.0 / t.points[0].stepLength;
    for (int k = 0; k < 10; ++k) {
      for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
          const double lo[3] = {i * 10.0 - 50, j * 10.0 - 50, k * 10.0};
          const double hi[3] = {lo[0] + 10, lo[1] + 10, lo[2] + 10};
          ASSERT_NEAR(Cell(s, i, j, k), LengthInBox(p, q, lo, hi) * g, 1e-5)
              << "flight " << flight << " cell " << i << ' ' << j << ' ' << k;
        }
      }
    }
  }
}

TEST(DepositEnergy, FlightsLeavingTheGridDepositOnlyInside) {
  Simulation s;
  TenNanometreGrid(s);
  // From the middle of cell (5, 5, 5) straight out through +x, 1 keV over 1000 nm: 45 nm inside.
  DepositEnergy(s, Flight(At(5, 5, 55, 10.0), At(1005, 5, 55, 9.0)));
  EXPECT_NEAR(std::accumulate(s.EnergyGrid.begin(), s.EnergyGrid.end(), 0.0), 0.045, 1e-12);
  EXPECT_NEAR(Cell(s, 9, 5, 5), 0.01, 1e-12);
  // Far outside on every side, and a grid of no size: nothing, and no crash.
  DepositEnergy(s, Flight(At(-1e30, 0, 1e30, 10.0), At(1e30, 0, -1e30, 9.0)));
  EXPECT_NEAR(std::accumulate(s.EnergyGrid.begin(), s.EnergyGrid.end(), 0.0), 0.045, 1e-12);
  Simulation empty;
  DepositEnergy(empty, Flight(At(0, 0, 1, 10.0), At(0, 0, 2, 9.0)));
  EXPECT_TRUE(empty.EnergyGrid.empty());
}

// A long trajectory deposited at once (its points and flights taken several at a time) adds
// exactly what its flights add one by one, with points outside the grid, flights of no length
// and a point that is not finite among them.
TEST(DepositEnergy, ATrajectoryAddsWhatItsFlightsAddOneByOne) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> lateral(-60.0, 60.0), depth(-5.0, 110.0);
  Trajectory t;
  for (int p = 0; p < 403; ++p) {
    TrajectoryPoint a = At(lateral(random), lateral(random), depth(random), 20.0 - 0.04 * p);
    if (p % 5 == 1) a = t.points.back();  // the next point close by, often in the same cell
    if (p % 5 == 1) a.x += 0.5;
    if (p % 37 == 7) a = t.points.back();  // a flight of no length
    t.points.push_back(a);
  }
  t.points[200].y = std::numeric_limits<double>::quiet_NaN();
  t.points[300].z = -1e6;
  for (std::size_t p = 0; p + 1 < t.points.size(); ++p) {
    TrajectoryPoint& a = t.points[p];
    const TrajectoryPoint& b = t.points[p + 1];
    a.stepLength = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                             (b.z - a.z) * (b.z - a.z));
  }
  t.points[250].stepLength = 0.0;
  Simulation atOnce, oneByOne;
  TenNanometreGrid(atOnce);
  TenNanometreGrid(oneByOne);
  DepositEnergy(atOnce, t);
  DepositionCollector reused;  // its storage from the flights before must not change a cell
  for (std::size_t p = 0; p + 1 < t.points.size(); ++p) {
    Trajectory one;
    one.points = {t.points[p], t.points[p + 1]};
    reused.Deposit(oneByOne, one);
  }
  EXPECT_GT(std::accumulate(atOnce.EnergyGrid.begin(), atOnce.EnergyGrid.end(), 0.0), 1.0);
  ASSERT_EQ(atOnce.EnergyGrid.size(), oneByOne.EnergyGrid.size());
  for (std::size_t c = 0; c < atOnce.EnergyGrid.size(); ++c) {
    EXPECT_EQ(atOnce.EnergyGrid[c], oneByOne.EnergyGrid[c]) << c;
  }
}

// The plan's four-lane passes and their one-at-a-time twin: every array the same to the bit, for
// trajectories that run inside, across and outside the grid (NaN and infinite points among them)
// and lengths that leave partial groups of four.
TEST(DepositionPlan, FourLanesAreTheOneByOnePlan) {
  const deposition::Grid grid{10, 8, 12, 400.0, 300.0, 15.0, -5.0};
  std::vector<double> cells(grid.Cells(), 0.0);
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> where(-300.0, 350.0);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -1e300, 0.0};
  long mismatches = 0;
  for (int t = 0; t < 300; ++t) {
    std::vector<TrajectoryPoint> points(static_cast<std::size_t>(1 + t % 23));
    double energy = 20.0;
    for (std::size_t p = 0; p < points.size(); ++p) {
      TrajectoryPoint& P = points[p];
      P.x = where(generator);
      P.y = where(generator) / 2;
      P.z = where(generator) / 1.5;
      if ((t + p) % 37 == 0) P.x = specials[(t / 37) % 4];
      energy -= 0.1 * (p % 3);
      P.energy = energy;
      P.stepLength = (p % 11 == 5) ? 0.0 : 1.0 + where(generator) / 100;
    }
    deposition::DepositionPlan lanes, twin;
    lanes.Make(grid, points, cells.data());
    twin.MakeOneByOne(grid, points, cells.data());
    const auto same = [&](const auto& a, const auto& b) {
      for (std::size_t q = 0; q < a.size(); ++q) {
        mismatches += std::memcmp(&a[q], &b[q], sizeof a[q]) != 0;
      }
    };
    for (auto member : {&deposition::DepositionPlan::x, &deposition::DepositionPlan::y,
                        &deposition::DepositionPlan::z, &deposition::DepositionPlan::energy,
                        &deposition::DepositionPlan::step}) {
      same(lanes.*member, twin.*member);
    }
    // The flights' arrays (the last point has no flight).
    const std::size_t flights = points.size() - 1;
    for (auto member :
         {&deposition::DepositionPlan::perNm, &deposition::DepositionPlan::flightLength,
          &deposition::DepositionPlan::amount}) {
      same(std::vector<double>((lanes.*member).begin(), (lanes.*member).begin() + flights),
           std::vector<double>((twin.*member).begin(), (twin.*member).begin() + flights));
    }
    same(std::vector<int>(lanes.kind.begin(), lanes.kind.begin() + flights),
         std::vector<int>(twin.kind.begin(), twin.kind.begin() + flights));
    for (auto member : {&deposition::DepositionPlan::i, &deposition::DepositionPlan::j,
                        &deposition::DepositionPlan::k}) {
      same(lanes.*member, twin.*member);
    }
    same(lanes.cell, twin.cell);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NormalizeEnergyGrid, PerElectronOnlyOnceElectronsWereSimulated) {
  Simulation s;
  TenNanometreGrid(s);
  DepositEnergy(s, Flight(At(1, 1, 1, 10.0), At(2, 1, 1, 6.0)));
  NormalizeEnergyGrid(s);  // no electron counted yet
  EXPECT_DOUBLE_EQ(Cell(s, 5, 5, 0), 4.0);
  EXPECT_EQ(s.MaxEnergyDensity, 0.0);
  s.electronsSimulated = 8;
  NormalizeEnergyGrid(s);
  EXPECT_DOUBLE_EQ(Cell(s, 5, 5, 0), 0.5);
  EXPECT_DOUBLE_EQ(s.MaxEnergyDensity, 0.5);
}

TEST(ComputeDiffusedGrid, SpreadsByTheKernelAndTheSurfaceMirrorLowersTheTopLayer) {
  Simulation s;
  TenNanometreGrid(s);
  EXPECT_FALSE(ComputeDiffusedGrid(s));  // nothing deposited yet
  s.EnergyGrid.assign(1000, 0.0);
  s.EnergyGrid[5 + 10 * (5 + 10 * 1)] = 2.0;  // one source in layer 1
  s.diffusionLength = 20.0;
  const auto kernel = [](double r) { return std::exp(-r / 20.0) / r; };

  s.surfaceFactor = 0.0;
  ASSERT_TRUE(ComputeDiffusedGrid(s));
  const std::vector<double> free = s.DiffusedGrid;
  EXPECT_DOUBLE_EQ(free[5 + 10 * (5 + 10 * 1)], 2.0);  // no self term
  EXPECT_NEAR(free[6 + 10 * (5 + 10 * 1)], 2.0 * kernel(10.0), 1e-15);
  EXPECT_NEAR(free[6 + 10 * (6 + 10 * 3)], 2.0 * kernel(std::sqrt(600.0)), 1e-15);
  EXPECT_EQ(s.lastDiffusionLength, 20.0);
  EXPECT_EQ(s.lastSurfaceFactor, 0.0);

  // a = −1: images of the source 2 and 4 cells above layers 0 and 1 (5 L reaches 10 layers);
  // the cell at the surface above the source loses E·K(20 nm).
  s.surfaceFactor = -1.0;
  ASSERT_TRUE(ComputeDiffusedGrid(s));
  const double top = s.DiffusedGrid[5 + 10 * (5 + 10 * 0)];
  EXPECT_LT(top, free[5 + 10 * (5 + 10 * 0)]);
  EXPECT_NEAR(top, 2.0 * kernel(10.0) - 2.0 * kernel(20.0), 1e-15);
  EXPECT_NEAR(s.DiffusedGrid[5 + 10 * (5 + 10 * 1)], 2.0 - 2.0 * kernel(30.0), 1e-15);
  // Beyond 5 L the images no longer reach.
  s.diffusionLength = 2.0;  // 5 L = one layer
  ASSERT_TRUE(ComputeDiffusedGrid(s));
  const double k2 = std::exp(-5.0) / 10.0;
  EXPECT_NEAR(s.DiffusedGrid[5 + 10 * (5 + 10 * 0)], 2.0 * k2 - 2.0 * std::exp(-10.0) / 20.0,
              1e-15);
  EXPECT_DOUBLE_EQ(s.DiffusedGrid[5 + 10 * (5 + 10 * 1)], 2.0);
}

}  // namespace
