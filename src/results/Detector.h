#pragma once

#include <functional>
#include <string>

class Simulation;
class Trajectory;
struct TrajectoryPoint;

// How a backscattered electron is seen: the exit-angle window, the sensor response laid over a
// plane at the working distance, the energy filter, and the fixed detector at 33°–57° from the
// surface normal.

/// Exit angles of the last flight: theta = |atan(cz / sqrt(cx² + cy²))| and phi = |atan(cy / cx)|
/// (radians) and the elevation above the surface in degrees.
struct ExitAngles {
  double theta;
  double phi;
  double elevationDegrees;
};
ExitAngles ExitAnglesOf(const TrajectoryPoint& last);

/// True when the elevation lies inside the simulation's exit window (both ends included).
bool InsideExitWindow(const Simulation& simulation, double elevationDegrees);

/// Weight of the sensor cell that the exit path meets at the working distance; x, y in mm,
/// division sizes and working distance in mm. 0 outside the 101 × 101 table or without one.
/// `report` receives the internal-error messages for angles out of range (the weight is still
/// computed).
double SensorWeight(double x, double y, double cx, double cy, double theta, double phi,
                    const double* matrix, double divisionSizeX, double divisionSizeY,
                    double workingDistance,
                    const std::function<void(const std::string&, const std::string&)>& report = {});

/// Energy-filter transmission at E' (keV), for filterEnergyMinimum ≤ E' ≤ filterEnergyMaximum.
double FilterTransmission(const Simulation& simulation, double energy);

/// True when E' lies in the filter's energy range.
bool InsideFilterRange(const Simulation& simulation, double energy);

/// Sets `detected` when a backscattered trajectory's last flight left between 33° and 57° from
/// the surface normal (both excluded).
void IsDetected(Trajectory& trajectory);
