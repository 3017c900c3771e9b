#pragma once

class RandomStream;
class Simulation;
class Region;
class Trajectory;
struct TrajectoryPoint;

#include <cstddef>

/// Points of one trajectory beyond which tracking stops: no electron in a sound sample comes
/// near (tens of thousands of collisions at most), and a damaged one cannot make it run, and
/// grow, without end.
inline constexpr std::size_t MAX_TRAJECTORY_POINTS = 4'000'000;

/// A position in nm.
struct Position {
  double x = 0.0, y = 0.0, z = 0.0;
};

/// Sets the launch position of a new point: a Gaussian spot of σ = beamRadius / 3.3 per axis
/// around (beamX, beamY), turned by the beam direction, on the surface. Draws two random numbers
/// from the stream, whose seed word becomes the Simulation's.
void Launch(Simulation& simulation, TrajectoryPoint& point, RandomStream& random);

/// Follows one electron from the trajectory's launch point (its first point; later points are
/// discarded) until it leaves the sample, reaches the minimum energy or meets a face with no
/// region beyond (or MAX_TRAJECTORY_POINTS points), appending a point per
/// flight, and sets the trajectory's flags and means and the simulation's extents and
/// `maxCollisions`. Draws from the stream, whose seed word becomes the Simulation's. Throws
/// quorel_error when the sample has no region, the trajectory has no launch point or a physics
/// hook is missing.
void Track(Simulation& simulation, Trajectory& trajectory, RandomStream& random);

/// One electron: a new launch point becomes the trajectory's only point, then Track. The
/// trajectory's point storage is reused from one electron to the next.
void SimulateElectron(Simulation& simulation, Trajectory& trajectory, RandomStream& random);

/// Where the line through `point` along its direction crosses the plane of bound `side`
/// (0 lower, 1 upper) of `region`. The result lies exactly on that plane; a flight parallel to
/// the plane gives (0, 0, −999).
Position BoundaryIntersection(const Simulation& simulation, const Region& region,
                              const TrajectoryPoint& point, int side);
