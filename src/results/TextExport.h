#pragma once

#include <ostream>
#include <string>

class Simulation;

// Text exports of results (numbers in the stream's default formatting), shared by the desktop
// displays and the headless runner.

/// The retained trajectories of a point: per trajectory a ruled block with its flags and means
/// and one line per point (x, y, z, direction cosines, energy, region name).
void WriteTrajectoriesText(std::ostream& out, const Simulation& point);

/// The depth (phi(rho z)) or radial X-ray distributions of the first element with `symbol`:
/// totals of the lines that were generated, then one row per slice or ring. False when the
/// point has no such element or no X-ray arrays.
bool WriteXRayText(std::ostream& out, const Simulation& point, const std::string& symbol,
                   bool radial);

/// The energy deposition grid, as XZ planes and then XY planes. False without a grid.
bool WriteDepositionText(std::ostream& out, const Simulation& point);

/// The backscattering coefficient by line-scan position held by a scan's first point, with the
/// sensor-weighted series when the sensor was on.
void WriteBeByPositionText(std::ostream& out, const Simulation& holder);
