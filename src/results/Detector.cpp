/*
 * Helpers that judge a backscattered electron by its last flight: its exit angles and the exit
 * window, the sensor weight where its path meets the working-distance plane, the energy filter's
 * transmission, and a fixed angular test that marks the trajectory detected.
 */
#include "results/Detector.h"

#include <cmath>

#include "simulation/record/simul.h"

namespace {

constexpr double kPi = 3.1415926539;                // as the detector's formulas write it
constexpr double kLowestDetected = 0.575958653158;  // 33° from the normal
constexpr double kHighestDetected = 0.99483767;     // 57°

}  // namespace

ExitAngles ExitAnglesOf(const TrajectoryPoint& last) {
  // For a vertical exit the horizontal part is 0, so cz/0 is ±∞ and theta is π/2, while phi is NaN
  // (0/0).
  const double theta =
      std::fabs(std::atan(last.cz / std::sqrt(last.cx * last.cx + last.cy * last.cy)));
  const double phi = std::fabs(std::atan(last.cy / last.cx));
  return {theta, phi, theta * 180 / kPi};
}

bool InsideExitWindow(const Simulation& s, double elevation) {
  // Because the test is negated, both ends count as inside, and so does a NaN elevation, which
  // fails both comparisons.
  return !(elevation > s.beAngleMaximum || elevation < s.beAngleMinimum);
}

double SensorWeight(double x, double y, double cx, double cy, double theta, double phi,
                    const double* matrix, double divisionSizeX, double divisionSizeY,
                    double workingDistance,
                    const std::function<void(const std::string&, const std::string&)>& report) {
  if (report) {
    if (theta > 3.2415926539 || theta < 0) {
      report("Wrong theta value passed to ZCalc", "Internal Logical Error!");
    }
    if (phi > 3.2415926539 || phi < 0)
      report("Wrong phi value passed to ZCalc", "Internal Logical Error!");
  }
  // This is the horizontal distance to the working-distance plane; for example, 45° and 10 mm give
  // 10 mm. The signs of cx and cy restore the quadrant that |atan| dropped.
  const double travel = workingDistance / std::fabs(std::tan(theta));
  double ox = std::cos(phi) * travel;
  double oy = std::sin(phi) * travel;
  if (cx < 0) ox = -ox;
  if (cy < 0) oy = -oy;
  // Straight up, the azimuth is undefined (0/0) but the path has no horizontal travel: the
  // electron meets the plane above its exit point.
  if (!std::isfinite(ox)) ox = 0.0;
  if (!std::isfinite(oy)) oy = 0.0;
  const double fi = (x + ox) / divisionSizeX, fj = (y + oy) / divisionSizeY;
  if (!matrix || !std::isfinite(fi) || !std::isfinite(fj)) return 0.0;
  if (std::fabs(fi) > 1e6 || std::fabs(fj) > 1e6) return 0.0;
  // Truncation toward zero puts every −1 < fi < 1 at index 51. Example: fi = 2.5 gives 53, and
  // −2.5 gives 49.
  const long i = static_cast<long>(fi) + 51;
  const long j = static_cast<long>(fj) + 51;
  if (i < 0 || i >= SENSOR_MATRIX_SIDE || j < 0 || j >= SENSOR_MATRIX_SIDE) return 0.0;
  return matrix[i * SENSOR_MATRIX_SIDE + j];
}

bool InsideFilterRange(const Simulation& s, double energy) {
  return s.filterEnergyMinimum <= energy && energy <= s.filterEnergyMaximum;
}

double FilterTransmission(const Simulation& s, double energy) {
  const double u =
      (energy - s.filterEnergyMinimum) / (s.filterEnergyMaximum - s.filterEnergyMinimum);
  // !(u >= 0) also rejects NaN, as when the range is empty. Example: u = 0.255 reads entries 25
  // and 26.
  if (!(u >= 0) || u > 1) return 0.0;
  const auto k = static_cast<std::size_t>(100 * u);
  if (k >= FILTER_TABLE_SIZE - 1) return s.filterTable[FILTER_TABLE_SIZE - 1];
  // The difference is weighted by u, the position over the whole range.
  return (s.filterTable[k + 1] - s.filterTable[k]) * u + s.filterTable[k];
}

void IsDetected(Trajectory& t) {
  if (!t.backscattered || t.points.size() < 2) return;
  const TrajectoryPoint& last = t.points.back();
  const TrajectoryPoint& q = t.points[t.points.size() - 2];
  // This is the angle of the last flight from the vertical, using the step stored with the point
  // before it; a ratio above 1 makes acos NaN and the trajectory stays undetected.
  const double a = std::acos(std::fabs(q.z - last.z) / q.stepLength);
  if (kLowestDetected < a && a < kHighestDetected) t.detected = 1;
}
