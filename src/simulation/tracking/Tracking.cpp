#include "simulation/tracking/Tracking.h"

#include <cmath>

#include "models/FastMath.h"
#include "models/Random.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"
#include "simulation/tracking/TrackingSteps.h"

using namespace tracking;

void tracking::RequireHooks(const Simulation& simulation) {
  if (!simulation.totalCrossSectionFn || !simulation.scatteringAngleFn ||
      !simulation.energyLossFn || !simulation.directionCosineFn || !simulation.randomFn) {
    throw quorel_error("Tracking needs every physics model to be installed");
  }
}

namespace {

template <class Physics>
void TrackWith(Simulation& simulation, Trajectory& trajectory, Physics physics);

// Track once the hooks are known to be there and the stream follows the Simulation's seed word:
// SimulateElectron checks that once per electron, not once each.
void TrackChecked(Simulation& simulation, Trajectory& trajectory, RandomStream& random);

}  // namespace

void Launch(Simulation& simulation, TrajectoryPoint& point, RandomStream& random) {
  RequireHooks(simulation);
  random.Follow(simulation.seed);
  LaunchFrom(simulation, point, random);
}

void tracking::LaunchFrom(Simulation& simulation, TrajectoryPoint& point, RandomStream& random) {
  const double theta = simulation.beamTheta;
  const double phi = simulation.beamPhi;
  const double r1 = simulation.randomFn(random);
  const double r2 = simulation.randomFn(random);
  const double rho = std::sqrt(-2.0 * FastLog(r2)) * (simulation.beamRadius / 3.3);
  const double alpha = kTwoPi * r1;
  const double dx = rho * std::cos(alpha);
  const double dy = rho * std::sin(alpha);
  point.x = simulation.beamX + std::cos(phi) * std::cos(theta) * dx - std::sin(phi) * dy;
  point.y = simulation.beamY + std::sin(phi) * std::cos(theta) * dx + std::cos(phi) * dy;
  // The rotated spot lies in the surface; the rotation leaves only rounding noise in z.
  const double z = dx * std::tan(theta) * std::cos(theta) - dx * std::sin(theta);
  point.z = std::fabs(z) < 0.01 ? 0.0 : z;
}

void SimulateElectron(Simulation& simulation, Trajectory& trajectory, RandomStream& random) {
  RequireHooks(simulation);
  if (simulation.regions.empty()) throw quorel_error("Track: the sample has no region");
  random.Follow(simulation.seed);
  TrajectoryPoint launch;
  LaunchFrom(simulation, launch, random);
  trajectory.points.assign(1, launch);
  TrackChecked(simulation, trajectory, random);
}

Position BoundaryIntersection(const Simulation& simulation, const Region& region,
                              const TrajectoryPoint& point, int side) {
  const bool layers = simulation.sampleKind == MultiLayer;
  if (!layers && simulation.sampleKind != GrainBoundary) return {0.0, 0.0, 0.0};
  const double along = layers ? point.cz : point.cx;
  if (along == 0.0) return {0.0, 0.0, -999.0};
  const double bound = side == 0 ? region.lowerBound : region.upperBound;
  double d = (layers ? point.z : point.x) - bound;
  if ((d < 0 && side == 0) || (d > 0 && side == 1)) d = -d;
  const double t = d / along;
  Position q{point.x + t * point.cx, point.y + t * point.cy, point.z + t * point.cz};
  // The point lies on the plane by construction; assigning the bound removes the rounding error
  // that would otherwise leave it a hair short of the plane (a transmitted electron would then
  // not reach the lower face, and a crossing electron would sit outside its new region).
  (layers ? q.z : q.x) = bound;
  return q;
}

void Track(Simulation& simulation, Trajectory& trajectory, RandomStream& random) {
  if (trajectory.points.empty()) throw quorel_error("Track: the trajectory has no launch point");
  if (simulation.regions.empty()) throw quorel_error("Track: the sample has no region");
  RequireHooks(simulation);
  random.Follow(simulation.seed);
  TrackChecked(simulation, trajectory, random);
}

namespace {

void TrackChecked(Simulation& simulation, Trajectory& trajectory, RandomStream& random) {
  if (simulation.defaultPhysics) {
    TrackWith(simulation, trajectory, DefaultPhysics{random.PressReady()});
  } else {
    TrackWith(simulation, trajectory,
              HookPhysics{simulation.totalCrossSectionFn,
                          simulation.scatteringAngleFn,
                          simulation.energyLossFn,
                          simulation.directionCosineFn,
                          {random, simulation.randomFn}});
  }
}

}  // namespace

namespace {

template <class Physics>
void TrackWith(Simulation& simulation, Trajectory& trajectory, Physics physics) {
  const Limits limits = LimitsOf(simulation);
  Flight f = BeginFlight(simulation, trajectory);
  PrepareRegions(simulation);
  for (;;) {
    TrajectoryPoint& P = trajectory.points.back();
    double g;
    bool stopsHere;
    Collide(limits, P, f, physics, g, stopsHere);
    if (!Advance(simulation, limits, trajectory, P, f, g, stopsHere, physics)) break;
  }
  EndFlight(simulation, trajectory, f);
}

}  // namespace
