/*
 * Checks the detector-side helpers: the sensor weight looked up in a response matrix, the filter's
 * transmission table, detection and exit-window checks on exit angles, and the angle histograms
 * with their sensor- and filter-weighted forms. Trajectories are built by hand with just the
 * fields each helper reads. Histograms on the Simulation are checked after the add calls and again
 * after the normalise calls. In the second histogram test, the detected histograms exist after the
 * first add even though no prepare call was made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/Detector.h"
#include "results/Histograms.h"
#include "simulation/record/simul.h"

namespace {

// Each entry holds its own index, so the weight SensorWeight returns shows which cell it read; the
// expectations read as row × 101 + column, with x picking the row.
std::vector<double> NumberedMatrix() {
  std::vector<double> matrix(SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE);
  for (std::size_t k = 0; k < matrix.size(); ++k) matrix[k] = static_cast<double>(k);
  return matrix;
}

TEST(SensorWeight, StraightUpUsesTheCellAboveTheExitPoint) {
  const std::vector<double> matrix = NumberedMatrix();
  TrajectoryPoint up;
  up.cz = -1.0;
  // A direction of cz = −1 leaves the surface straight up, so the elevation is 90°.
  const ExitAngles exit = ExitAnglesOf(up);
  EXPECT_NEAR(exit.elevationDegrees, 90.0, 1e-6);
  EXPECT_EQ(SensorWeight(0, 0, 0, 0, exit.theta, exit.phi, matrix.data(), 1, 1, 10), 51 * 101 + 51);
  // 2.5 mm along x and −1.5 mm along y: cells 51 + 2 and 51 − 1.
  EXPECT_EQ(SensorWeight(2.5, -1.5, 0, 0, exit.theta, exit.phi, matrix.data(), 1, 1, 10),
            53 * 101 + 50);
  // Leaving at 45° along +x, 10 mm below the plane: 10 mm of travel, cell 51 + 10.
  TrajectoryPoint slanted;
  slanted.cx = std::sqrt(0.5);
  slanted.cz = -std::sqrt(0.5);
  const ExitAngles at45 = ExitAnglesOf(slanted);
  EXPECT_EQ(SensorWeight(0.5, 0, slanted.cx, 0, at45.theta, at45.phi, matrix.data(), 1, 1, 10),
            61 * 101 + 51);
  // Outside the table, or without one: 0.
  EXPECT_EQ(SensorWeight(50.5, 0, 0, 0, exit.theta, exit.phi, matrix.data(), 1, 1, 10), 0.0);
  EXPECT_EQ(SensorWeight(-52, 0, 0, 0, exit.theta, exit.phi, matrix.data(), 1, 1, 10), 0.0);
  EXPECT_EQ(SensorWeight(0, 0, 0, 0, exit.theta, exit.phi, nullptr, 1, 1, 10), 0.0);

  // Theta 4.0 and phi −0.5 are both rejected; each is reported once through the callback, caption
  // first, and theta is reported before phi.
  std::vector<std::string> messages;
  SensorWeight(0, 0, 0, 0, 4.0, -0.5, matrix.data(), 1, 1, 10,
               [&](const std::string& text, const std::string& caption) {
                 messages.push_back(caption + ": " + text);
               });
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Internal Logical Error!: Wrong theta value passed to ZCalc",
                                      "Internal Logical Error!: Wrong phi value passed to ZCalc"}));
}

TEST(FilterTransmission, InterpolatesWithThePositionOverTheWholeRange) {
  Simulation s;
  for (double e : {0.0, 7.3, 30.0}) EXPECT_EQ(FilterTransmission(s, e), 1.0) << e;
  // A default Simulation passes everything up to 30 keV and treats 30.5 keV as out of range.
  EXPECT_FALSE(InsideFilterRange(s, 30.5));
  // With entry k holding k, the result shows where along the table the interpolation landed; u = 1
  // reaches entry 100.
  for (std::size_t k = 0; k < FILTER_TABLE_SIZE; ++k) s.filterTable[k] = static_cast<double>(k);
  // E' = 15 keV: u = 0.5, k = 50, T = (51 − 50) × 0.5 + 50.
  EXPECT_DOUBLE_EQ(FilterTransmission(s, 15.0), 50.5);
  EXPECT_EQ(FilterTransmission(s, 30.0), 100.0);  // the last entry at u = 1
}

TEST(IsDetected, FlightsBetween33And57DegreesFromTheNormal) {
  const double pi = 3.1415926539;
  for (auto [degrees, detected] : {std::pair{45.0, 1}, std::pair{33.01, 1}, std::pair{56.99, 1},
                                   std::pair{32.99, 0}, std::pair{57.01, 0}, std::pair{10.0, 0}}) {
    SCOPED_TRACE(degrees);
    Trajectory t;
    t.backscattered = 1;
    TrajectoryPoint q, last;
    q.z = 5.0;
    q.stepLength = 2.0;
    // The last point is placed so that the rise over the step, (q.z − last.z) / 2, is the cosine
    // of the angle; 32.99/33.01 and 56.99/57.01 bracket the two limits.
    last.z = q.z - 2.0 * std::cos(degrees * pi / 180);
    t.points = {q, last};
    IsDetected(t);
    EXPECT_EQ(t.detected, detected);
  }
  // Even with a step length set, a trajectory without the backscattered flag stays undetected.
  Trajectory inside;  // not backscattered: never detected
  inside.points.resize(2);
  inside.points[0].stepLength = 1;
  IsDetected(inside);
  EXPECT_EQ(inside.detected, 0);
}

TEST(ExitWindow, ElevationsOutsideTheWindowAreNotBackscattered) {
  Simulation s;
  s.beAngleMaximum = 60;
  EXPECT_FALSE(InsideExitWindow(s, 70));
  // Both window bounds are inclusive: 60 passes a maximum of 60, and 30 passes a minimum of 30.
  EXPECT_TRUE(InsideExitWindow(s, 60));
  s.beAngleMinimum = 30;
  EXPECT_FALSE(InsideExitWindow(s, 29.9));
  EXPECT_TRUE(InsideExitWindow(s, 30));
}

}  // namespace

namespace {

// Two identical points, so the last point carries the given exit energy.
Trajectory Backscattered(double energy) {
  Trajectory t;
  t.backscattered = 1;
  TrajectoryPoint last;
  last.energy = energy;
  t.points = {last, last};
  return t;
}

TEST(AngleHistograms, CollectTheAngleFromTheNormal) {
  Simulation s;
  s.beamEnergy = 20;
  s.electronsSimulated = 3;
  PrepareAngleHistograms(s);
  ASSERT_NE(s.backscatteredAngleHistogram, nullptr);
  EXPECT_EQ(s.backscatteredAngleHistogram->title, "Backscattered Angle");
  EXPECT_EQ(s.angleEnergyHistogram->yLabel, "Energy (Normalized)");
  EXPECT_EQ(s.backscatteredAngleHistogram->maximum, 90.0);
  // useSensor is left at its default here, so only the plain histograms are made.
  EXPECT_EQ(s.sensorBackscatteredAngleHistogram, nullptr);  // the sensor is off

  const Trajectory normal = Backscattered(8.0), grazing = Backscattered(4.0);
  // The angle is taken from the normal, 90° minus the elevation: elevation 90 goes to bin 0 and
  // elevation 0 to bin 90.
  AddBackscatteredAngle(s, normal, 90.0, 0.0);  // along the normal: a = 0
  AddBackscatteredAngle(s, grazing, 0.0, 0.0);  // along the surface: a = 90, the last bin
  EXPECT_EQ(s.backscatteredAngleHistogram->At(0), 1.0);
  EXPECT_EQ(s.backscatteredAngleHistogram->At(90), 1.0);

  // Outside the exit window (cleared flag): in the angle × energy histogram only.
  Trajectory rejected = Backscattered(2.0);
  rejected.backscattered = 0;
  AddBackscatteredAngle(s, rejected, 20.0, 0.0);
  // The angle × energy histogram still takes the rejected electron, weighted by its 2 keV at 90 −
  // 20 = 70°.
  AddAngleEnergy(s, rejected, 20.0, 0.0);
  AddAngleEnergy(s, normal, 90.0, 0.0);
  EXPECT_EQ(s.backscatteredAngleHistogram->hitCount, 2);
  EXPECT_EQ(s.angleEnergyHistogram->At(70), 2.0);
  EXPECT_EQ(s.angleEnergyHistogram->At(0), 8.0);

  // Here, the angle counts are divided by their 2 hits (1 → 0.5), and the energy weights by their
  // total of 10 (8 → 0.8, 2 → 0.2).
  NormalizeBackscatteredAngle(s);
  NormalizeAngleEnergy(s);
  EXPECT_EQ(s.backscatteredAngleHistogram->At(0), 0.5);
  EXPECT_DOUBLE_EQ(s.angleEnergyHistogram->At(0), 0.8);
  EXPECT_DOUBLE_EQ(s.angleEnergyHistogram->At(70), 0.2);
}

TEST(AngleHistograms, TheDetectedFormsFollowTheSensorAndFilter) {
  Simulation s;
  s.useSensor = 1;
  s.filterByEnergy = 1;
  s.filterEnergyMaximum = 10;
  // Only entry 100, the one reached at the filter's maximum, transmits less than everything.
  for (std::size_t k = 0; k < FILTER_TABLE_SIZE; ++k) s.filterTable[k] = k == 100 ? 0.25 : 1.0;
  const Trajectory t = Backscattered(10.0);
  AddBackscatteredAngle(s, t, 90.0, 1.0);  // E' = 10 keV, the filter's maximum: last entry
  ASSERT_NE(s.sensorBackscatteredAngleHistogram, nullptr);
  EXPECT_EQ(s.sensorBackscatteredAngleHistogram->title, "Detected Backscattered Angle");
  // The detected angle histogram adds only the transmission, 0.25, without the energy.
  EXPECT_EQ(s.sensorBackscatteredAngleHistogram->At(0), 0.25);
  // E' = 12 × 1 exceeds filterEnergyMaximum = 10, so the electron is skipped and hitCount stays 1.
  AddBackscatteredAngle(s, Backscattered(12.0), 90.0, 1.0);  // E' beyond the range: nothing
  EXPECT_EQ(s.sensorBackscatteredAngleHistogram->hitCount, 1);
  AddAngleEnergy(s, t, 90.0, 0.5);  // E' = 5 keV: T = 1, weight T × w × E = 5
  EXPECT_EQ(s.sensorAngleEnergyHistogram->title, "Backscattered Angle Vs Energy Detected");
  EXPECT_EQ(s.sensorAngleEnergyHistogram->At(0), 5.0);
}

}  // namespace
