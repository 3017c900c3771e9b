#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "models/Composition.h"
#include "models/ElementTables.h"
#include "models/Random.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "models/elastic/MottFitParameters.h"
#include "models/elastic/MottInterpolationInline.h"
#include "support/ScriptedHooks.h"

namespace {

using scripted::CurrentScript;

constexpr double kPi = 3.141592654;

class ElasticModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::ResetScript();
    scripted::InstallScriptedHooks(simulation);
    element.z = 29;
    // Tables of a made-up element: σ = 100 (0.01 nm²) at every energy; angles rising with the
    // node index and halving from one energy row to the next.
    for (std::size_t i = 0; i < 26; ++i) {
      element.totalCrossSectionTable[i] = 100.0 + i;
      for (std::size_t j = 0; j < 200; ++j) {
        element.angleTable[i][j] = static_cast<float>((j + 1) * 0.9 / (1 << (i % 8)));
      }
    }
  }

  double Angle(ScatteringAngleFunction model, double energy,
               std::initializer_list<double> randoms) {
    CurrentScript().randoms = randoms;
    CurrentScript().randomCalls = 0;
    return model(Draw(), region, element, energy);
  }
  /// The scripted numbers, through the stream.
  RandomDraw Draw() { return {random, simulation.randomFn}; }

  Simulation simulation;
  RandomStream random;
  Region region;
  Element_Info element;
};

TEST(BracketEnergy, AgreesWithASearchOfTheGrid) {
  const auto& grid = CROSS_SECTION_ENERGIES;
  for (double e = 0.0105; e < 35; e *= 1.0137) {
    const EnergyBracket b = BracketEnergy(e);
    SCOPED_TRACE(e);
    if (e < grid.front()) {
      EXPECT_EQ(b.lo, 0);
      EXPECT_EQ(b.hi, 0);
    } else if (e > grid.back()) {
      EXPECT_EQ(b.lo, 25);
      EXPECT_EQ(b.hi, 25);
    } else {
      EXPECT_LE(grid[b.lo], e);
      EXPECT_LT(e, grid[b.hi]);
      EXPECT_EQ(b.hi, b.lo + 1);
    }
  }
  // Tabulated energies: lo = hi in the first decade and at 30 keV, a bracket elsewhere.
  const std::tuple<double, int, int> exact[] = {{0.02, 0, 0}, {0.05, 1, 1}, {0.075, 2, 2},
                                                {0.1, 3, 3},  {0.5, 7, 8},  {1, 12, 13},
                                                {10, 21, 22}, {15, 22, 23}, {30, 25, 25}};
  for (const auto& [e, lo, hi] : exact) {
    EXPECT_EQ(BracketEnergy(e).lo, lo) << e;
    EXPECT_EQ(BracketEnergy(e).hi, hi) << e;
  }
}

TEST(LogLogInterpolate, IsExactForPowerLaws) {
  // y = 3 x^−1.5
  auto y = [](double x) { return 3 * std::pow(x, -1.5); };
  EXPECT_NEAR(LogLogInterpolate(2, 8, y(2), y(8), 5), y(5), 1e-12);
  EXPECT_NEAR(LogLogInterpolate(2, 8, y(2), y(8), 2), y(2), 1e-12);
}

// The deflection skips a row angle's exponential and the logarithm that undoes it where the
// predicate says that gives back the exponent itself: it must, for every exponent it lets
// through (tried at random over its whole range, densest where the margin is least, and at the
// binade borders), and it must be needed below 2, where the round trip does move some exponents.
TEST(MottInterpolation, RoundTripOfTheRowAnglesIsExactWhereSkipped) {
  using mott_interpolation::LogOfExpIsItself;
  const auto roundTrip = [](double y) { return FastLog(FastExp(y)); };
  std::mt19937_64 generator(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long moved = 0, checked = 0, movedBelowTwo = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const double u = unit(generator);
    for (double size : {2 + 6 * u, 2 + 698 * u, std::ldexp(1 + u, 1 + i % 9)}) {
      for (double y : {size, -size}) {
        if (!LogOfExpIsItself(y)) continue;
        ++checked;
        moved += roundTrip(y) != y;
      }
    }
    movedBelowTwo += roundTrip(1 + u) != 1 + u;
  }
  for (double border : {2.0, 4.0, 8.0, 16.0, 512.0, 700.0}) {
    double y = std::nextafter(border, 0.0);
    for (int i = 0; i < 3; ++i, y = std::nextafter(y, 1e300)) {
      for (double v : {y, -y}) moved += LogOfExpIsItself(v) && roundTrip(v) != v;
    }
  }
  EXPECT_GT(checked, 5'000'000);
  EXPECT_EQ(moved, 0);
  EXPECT_GT(movedBelowTwo, 0);
  EXPECT_FALSE(LogOfExpIsItself(1.999));
  EXPECT_FALSE(LogOfExpIsItself(750.0));
  EXPECT_FALSE(LogOfExpIsItself(std::nan("")));
}

// Which draws try the shortcut is decided by the wide-angle hints; the deflection itself must
// not depend on them: none, the loaded ones, or every draw trying it give the same angles.
TEST(MottInterpolation, WideAngleHintsChangeNoDeflection) {
  Element_Info copper;
  copper.z = 29;
  copper.symbol = {'C', 'u', '\0'};
  ASSERT_EQ(copper.LoadFich(), Element_Info::Loaded);
  for (std::size_t row = 0; row < copper.wideAngleDraw.size(); ++row) {
    EXPECT_GT(copper.smallAngleDraw[row], 0.0);
    EXPECT_LT(copper.smallAngleDraw[row], copper.wideAngleDraw[row]);
    EXPECT_LT(copper.wideAngleDraw[row], 1.0);
  }
  Element_Info none = copper, everywhere = copper;
  none.wideAngleDraw.fill(std::nan(""));
  everywhere.wideAngleDraw.fill(0.0);
  std::mt19937_64 generator(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long differ = 0;
  for (int i = 0; i < 200'000; ++i) {
    const double energy = 0.05 * std::pow(700.0, unit(generator));  // 0.05 to 35 keV
    const double r = unit(generator);
    const auto angle = [&](const Element_Info& e) {
      return mott_interpolation::AngleOfDraw(e, BracketEnergy(energy), LogOfEnergy(energy), r,
                                             [r] { return FastLog(r); });
    };
    const double loaded = angle(copper);
    differ += angle(none) != loaded || angle(everywhere) != loaded;
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(ElasticModelsTest, TotalCrossSectionsSwitchToRutherfordAt30keV) {
  const double rutherford30 = RutherfordTotalCrossSection(29, 30);
  // The screened Rutherford form by hand at 30 keV for Cu.
  const double alpha = 0.0034 * std::pow(29, 2.0 / 3.0) / 30;
  EXPECT_NEAR(
      rutherford30,
      12.566370616 * 29 * 29 * 5.21e-7 / (900 * alpha * (alpha + 1)) * std::pow(541.0 / 1052.0, 2),
      1e-15);
  EXPECT_EQ(MottInterpolationTotal(region, element, 30), 0.01 * 125);
  EXPECT_EQ(MottInterpolationTotal(region, element, 30.0001),
            RutherfordTotalCrossSection(29, 30.0001));
  EXPECT_EQ(MottVarnetLisskeTotal(region, element, 30), rutherford30);
  EXPECT_EQ(MottBrowningTotal(region, element, 30), rutherford30);
  EXPECT_EQ(RutherfordMurataTotal(region, element, 5), RutherfordTotalCrossSection(29, 5));
  // Below the grid: the first entry, no extrapolation; between nodes: log-log.
  EXPECT_EQ(MottInterpolationTotal(region, element, 0.01), 0.01 * 100);
  EXPECT_NEAR(MottInterpolationTotal(region, element, 2.5),
              0.01 * LogLogInterpolate(2, 3, 113, 114, 2.5), 1e-15);
  // Browning's closed form by hand.
  const double z17 = std::pow(29, 1.7);
  EXPECT_NEAR(MottBrowningTotal(region, element, 4),
              3e-4 * z17 / (4 + 0.005 * z17 * 2 + 0.0007 * 841 / 2), 1e-15);
  // The fitted total cross section for Cu (a = 0.337173, b = 1.28093).
  const double alpha4 = 0.0034 * std::pow(29, 2.0 / 3.0) / 4;
  EXPECT_NEAR(MottVarnetLisskeTotal(region, element, 4),
              (1 - std::exp(-2 * 0.337173)) * 1.28093 * 4 * kPi * 841 * 1.3025e-7 /
                  (16 * alpha4 * (alpha4 + 1)),
              1e-15);
}

TEST_F(ElasticModelsTest, InterpolatedAngleHandlesTheEndsOfTheProbabilityRange) {
  EXPECT_EQ(Angle(&MottInterpolationAngle, 5, {0.005}), 0.0);  // first interval: no deflection
  EXPECT_EQ(Angle(&MottInterpolationAngle, 5, {0.999999995}), kPi);
  EXPECT_EQ(Angle(&MottInterpolationAngle, 5, {5e-7}), 0.0);
  EXPECT_EQ(CurrentScript().randomCalls, 1);

  // At exactly 0.05 keV (lo = hi = 1) only row 1 counts: R = 0.5 lies in [0.495, 0.504],
  // entries 54 and 55.
  const double r = 0.5;
  const double expectedDegrees = LogLogInterpolate(
      0.009 * 55, 0.009 * 56, element.angleTable[1][54], element.angleTable[1][55], r);
  EXPECT_NEAR(Angle(&MottInterpolationAngle, 0.05, {r}), expectedDegrees * kPi / 180, 1e-12);

  // Between two energies: log-log between the two rows.
  const double lowRow = LogLogInterpolate(0.009 * 55, 0.009 * 56, element.angleTable[14][54],
                                          element.angleTable[14][55], r);
  const double highRow = LogLogInterpolate(0.009 * 55, 0.009 * 56, element.angleTable[15][54],
                                           element.angleTable[15][55], r);
  EXPECT_NEAR(Angle(&MottInterpolationAngle, 3.5, {r}),
              LogLogInterpolate(3, 4, lowRow, highRow, 3.5) * kPi / 180, 1e-12);

  // The vacuum pseudo-element never deflects and draws nothing.
  element.z = 0;
  EXPECT_EQ(Angle(&MottInterpolationAngle, 5, {0.5}), 0.0);
  EXPECT_EQ(CurrentScript().randomCalls, 0);
  EXPECT_EQ(MottInterpolationTotal(region, element, 5), 1e-15);
}

// The interpolations keep each table interval's logarithms and slope: they must follow a table
// that changes, and a node on the border of two probability ranges must use the nodes of the
// range it was reached from.
TEST_F(ElasticModelsTest, InterpolationFollowsChangedTablesAndRangeBorders) {
  const double total = MottInterpolationTotal(region, element, 2.5);
  const double angle = Angle(&MottInterpolationAngle, 3.5, {0.5});
  element.totalCrossSectionTable[14] *= 3;
  element.angleTable[14][55] *= 1.5f;
  Element_Info fresh;
  fresh.z = element.z;
  fresh.totalCrossSectionTable = element.totalCrossSectionTable;
  fresh.angleTable = element.angleTable;
  const double changedTotal = MottInterpolationTotal(region, element, 2.5);
  EXPECT_NE(changedTotal, total);
  EXPECT_EQ(changedTotal, MottInterpolationTotal(region, fresh, 2.5));
  const double changedAngle = Angle(&MottInterpolationAngle, 3.5, {0.5});
  EXPECT_NE(changedAngle, angle);
  CurrentScript().randoms = {0.5};
  CurrentScript().randomCalls = 0;
  EXPECT_EQ(changedAngle, MottInterpolationAngle(Draw(), region, fresh, 3.5));

  // r = 0.9 falls in node interval 100 from the first range (steps of 0.009), r = 0.9001 in the
  // same interval from the second (steps of 0.0016); row 1 alone at 0.05 keV.
  const auto& row = element.angleTable[1];
  for (int pass = 0; pass < 2; ++pass) {  // the second time from the kept intervals
    EXPECT_NEAR(
        Angle(&MottInterpolationAngle, 0.05, {0.9}),
        LogLogInterpolate(0.009 * 100, 0.009 * 100 + 0.009, row[99], row[100], 0.9) * kPi / 180,
        1e-12);
    EXPECT_NEAR(Angle(&MottInterpolationAngle, 0.05, {0.9001}),
                LogLogInterpolate(0.9, 0.9016, row[99], row[100], 0.9001) * kPi / 180, 1e-12);
  }
}

TEST_F(ElasticModelsTest, AngleModelsDrawTheirNumberOfDeviates) {
  struct Case {
    const char* name;
    ScatteringAngleFunction model;
    double energy;
    int draws;
  };
  const Case cases[] = {{"interpolation", &MottInterpolationAngle, 5, 1},
                        {"interpolation above 30 keV", &MottInterpolationAngle, 31, 1},
                        {"fitted", &MottVarnetLisskeAngle, 5, 1},
                        {"Browning", &MottBrowningAngle, 5, 2},
                        {"Browning at 30 keV", &MottBrowningAngle, 30, 1},
                        {"Rutherford", &RutherfordMurataAngle, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double theta = Angle(c.model, c.energy, {0.3, 0.6, 0.9});
    EXPECT_EQ(CurrentScript().randomCalls, c.draws);
    EXPECT_GE(theta, 0.0);
    EXPECT_LE(theta, kPi);
  }
}

TEST_F(ElasticModelsTest, RutherfordAngleFollowsTheScreenedLaw) {
  const double alpha = ScreeningParameter(29, 5);
  // Deviate giving cos θ = 0.995: returned as exactly 0.
  const double c995 = 0.995;
  const double r995 = (1 - c995) * (1 + alpha) / (2 * alpha + (1 - c995));
  EXPECT_EQ(Angle(&RutherfordMurataAngle, 5, {r995}), 0.0);
  // cos θ = 0.5 is returned as 60°.
  const double r05 = 0.5 * (1 + alpha) / (2 * alpha + 0.5);
  EXPECT_NEAR(Angle(&RutherfordMurataAngle, 5, {r05}), std::acos(0.5), 1e-9);
  EXPECT_EQ(Angle(&RutherfordMurataAngle, 5, {0.9999999999}), kPi);
}

TEST_F(ElasticModelsTest, BrowningChoosesBetweenRutherfordAndIsotropic) {
  // For Au at 5 keV u/(u + 1) is close to 1: R2 = 0.1 takes the screened branch (β = 0.007 / E), R2
  // = 1 − 1e-12 the isotropic one (cos θ = 1 − 2 R1).
  element.z = 79;
  const double u = 300 * std::pow(5, 1 - 79 / 2000.0) / 79 + std::pow(79, 3) / (300000 * 5);
  ASSERT_LT(u / (u + 1), 1 - 1e-9);
  const double beta = 0.007 / 5;
  EXPECT_NEAR(Angle(&MottBrowningAngle, 5, {0.9, 0.1}),
              std::acos(1 - 2 * beta * 0.9 / (1 + beta - 0.9)), 1e-12);
  EXPECT_EQ(Angle(&MottBrowningAngle, 5, {0.3, 0.1}), 0.0);  // cos θ above 0.99
  EXPECT_NEAR(Angle(&MottBrowningAngle, 5, {0.3, 1 - 1e-12}), std::acos(1 - 2 * 0.3), 1e-12);
}

TEST_F(ElasticModelsTest, FittedAngleReachesTheFullRangeAndFallsBackWithoutParameters) {
  element.z = 79;
  ASSERT_TRUE(HasMottFit(79));
  double previous = -1;
  for (double r : {0.01, 0.2, 0.5, 0.8, 0.99, 0.9999}) {
    const double theta = Angle(&MottVarnetLisskeAngle, 10, {r});
    EXPECT_GT(theta, previous) << r;  // monotonic in the deviate
    EXPECT_LE(theta, kPi + 1e-9);
    previous = theta;
  }
  // The cut maps the largest deviate onto 180°.
  EXPECT_NEAR(Angle(&MottVarnetLisskeAngle, 10, {1 - 1e-15}), kPi, 1e-3);

  element.z = 95;  // beyond the fitted elements: the screened Rutherford forms
  ASSERT_FALSE(HasMottFit(95));
  EXPECT_EQ(MottVarnetLisskeTotal(region, element, 10), RutherfordTotalCrossSection(95, 10));
  const double fallback = Angle(&MottVarnetLisskeAngle, 10, {0.7});
  EXPECT_EQ(fallback, Angle(&RutherfordMurataAngle, 10, {0.7}));
}

}  // namespace

namespace {

// The fitted "Mott by Equation" forms against the shipped partial-wave tables they were fitted
// to, through the engine's own model functions, between 0.2 and 30 keV. The median angle follows
// within 10 % for every fitted element; the two-parameter total cross section follows within 5 %
// for most, but cannot bend with the tables of the heaviest atoms (up to 21 % for thallium).
TEST(FittedMottModels, FollowTheShippedTables) {
  const int published[] = {1, 6, 13, 29, 79, 94};
  Simulation simulation;
  scripted::InstallScriptedHooks(simulation);
  RandomStream random;
  const RandomDraw draw{random, simulation.randomFn};
  Region region;
  int sigmaWithin5 = 0, fitted = 0;
  for (int z = 1; z <= 94; ++z) {
    if (std::find(std::begin(published), std::end(published), z) != std::end(published)) continue;
    SCOPED_TRACE(z);
    ++fitted;
    Element_Info element = *DefineElement(ElementPropertyTable()[z].symbol, simulation);
    ASSERT_EQ(element.LoadFich(), Element_Info::Loaded);
    double sigmaWorst = 0.0;
    for (double energy : CROSS_SECTION_ENERGIES) {
      if (energy < 0.2 || energy >= 30) continue;
      const double sigma = MottVarnetLisskeTotal(region, element, energy);
      const double table = MottInterpolationTotal(region, element, energy);
      sigmaWorst = std::max(sigmaWorst, std::fabs(sigma / table - 1));
      CurrentScript().randoms = {0.5, 0.5};
      const double median = MottVarnetLisskeAngle(draw, region, element, energy);
      const double tableMedian = MottInterpolationAngle(draw, region, element, energy);
      EXPECT_NEAR(median / tableMedian, 1.0, 0.10) << energy << " keV";
    }
    EXPECT_LT(sigmaWorst, 0.22);
    if (sigmaWorst <= 0.05) ++sigmaWithin5;
  }
  EXPECT_EQ(fitted, 88);
  EXPECT_GE(sigmaWithin5, 50);  // 54 with the parameters as written (six digits)
}

}  // namespace
