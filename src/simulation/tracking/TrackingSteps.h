#pragma once
// The tracking loop's steps and physics, shared by the one-electron loop and the loop that
// carries several electrons at once. Internal to the tracking code.
#include <cmath>
#include <limits>
#include <vector>

#include "models/DirectionCosines.h"
#include "models/EnergyLoss.h"
#include "models/EnergyLossInline.h"
#include "models/FastMath.h"
#include "models/FastMathVector.h"
#include "models/PressDraw.h"
#include "models/Random.h"
#include "models/elastic/ElasticModels.h"
#include "models/elastic/MottInterpolationInline.h"
#include "simulation/record/Region.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"
#include "simulation/tracking/Tracking.h"

namespace tracking {

/// Throws quorel_error unless every physics hook is installed.
void RequireHooks(const Simulation& simulation);

/// Launch's point from the stream as it stands (it follows the seed word it was given).
void LaunchFrom(Simulation& simulation, TrajectoryPoint& point, RandomStream& random);

inline constexpr double kTwoPi = 6.283185308;
// Avogadro's number × 1e-21 (cm³ → nm³): turns ρ / A into atoms per nm³.
inline constexpr double kAvogadroPerNm3 = 602.3;
// Step added while a grain-boundary flight still ends short of the lower face (nm).
inline constexpr double kBottomNudge = 1e-6;

// Lengthens a grain-boundary flight until it ends on or below the lower face. The step grows by
// kBottomNudge; where that is below the step's rounding unit it grows by one unit instead, so
// the loop always ends.
inline double ReachBottom(double bottom, double z, double cz, double step) {
  while (bottom > z + step * cz) {
    const double longer = step + kBottomNudge;
    step = longer > step ? longer : std::nextafter(step, std::numeric_limits<double>::infinity());
  }
  return step;
}

// The boundary test of a new point: true when the flight to it left its region through a bound
// while still in the sample. A flight that ends above the surface has left the sample, unless it
// crossed a bound below the surface on its way out.
inline bool CrossesBound(const Simulation& simulation, const Region& region,
                         const TrajectoryPoint& n) {
  if (simulation.sampleKind == MultiLayer) {
    if (n.z < 0) {
      // Out through the surface only from the top layer: a flight from a deeper layer meets the
      // face of the layer above first, and goes on in that layer.
      if (!(region.lowerBound > 0)) return false;
      for (const Region* above = region.previous; above; above = above->previous) {
        if (above->upperBound == region.lowerBound) return true;
      }
      return false;
    }
    return n.z > region.upperBound || n.z < region.lowerBound;
  }
  if (simulation.sampleKind == GrainBoundary) {
    const bool beyond = n.x > region.upperBound || n.x < region.lowerBound;
    if (n.z < 0 && beyond) {
      // Out through the surface, unless the flight reached the grain's side face first,
      // still below the surface: then it enters the neighbouring grain there.
      const double face = n.cx < 0 ? region.lowerBound : region.upperBound;
      return n.z + (face - n.x) / n.cx * n.cz >= 0;
    }
    return beyond;
  }
  return false;
}

// The physics of the loop as the Simulation's hooks.
struct HookPhysics {
  TotalCrossSectionFunction totalCrossSection;
  ScatteringAngleFunction scatteringAngle;
  EnergyLossFunction energyLoss;
  DirectionCosineFunction directionCosine;
  RandomDraw random;

  void Ahead(const Region&, TrajectoryPoint&, bool) {}
  void AtEnergy(double) {}
  double Total(const Region& r, const Element_Info& e, double E) const {
    return totalCrossSection(r, e, E);
  }
  double ElementDraw() const { return random(); }
  double Angle(const Region& r, const Element_Info& e, double E) const {
    return scatteringAngle(random, r, e, E);
  }
  double AzimuthDraw() const { return random(); }
  double FreePathLog(TrajectoryPoint& P) const {
    if (P.presetRandom == 0.0) P.presetRandom = random();
    return FastLog(P.presetRandom);
  }
  double Loss(const Region& r, double E) const { return energyLoss(r, E); }
  void Direction(double out[3], double cx, double cy, double cz, double theta, double phi) const {
    directionCosine(out, cx, cy, cz, theta, phi);
  }
  double Random() const { return random(); }
};

// The default models (Mott cross sections by interpolation, Joy–Luo losses, the Press generator),
// chosen by their model codes, called directly: the same functions as their hooks, compiled into
// the loop, so that the collision's values stay in registers instead of being saved around every
// call; the energy's bracket in the tables and its logarithm are taken once per collision for both
// Mott models, and the generator's state is made ready once per electron (nothing in the loop
// reseeds it).
//
// A collision in the tables' range (at most the Mott limit, no vacuum element to strike) takes
// its draws ahead, in their order (the element's, the angle's, the azimuth's, and the free path's
// where the point has none yet; at once where the generator's round still holds them), and then the
// four logarithms that need nothing else — ln E, ln of the angle's and of the free path's draws,
// the first element's stopping-power term — four at once. Every value is the one the draws and
// logarithms taken in turn give.
struct DefaultPhysics {
  press::State& generator;
  EnergyBracket bracket{};
  double logEnergy = 0.0;
  bool ahead = false;
  double elementDraw = 0.0, angleDraw = 0.0, azimuthDraw = 0.0;
  double logAngleDraw = 0.0, logFreePathDraw = 0.0, logFirstLoss = 0.0;
  fastmath::SinePath thetaPath = fastmath::SinePath::Unknown;  ///< a hint for the deflection's sine

  QUOREL_ALWAYS_INLINE void Ahead(const Region& region, TrajectoryPoint& P, bool collides) {
    ahead = false;
#if QUOREL_VECTOR_MATH
    const double E = P.energy;
    if (!collides || !fastmath::kInlineAgrees || !(E <= MOTT_LIMIT_KEV)) return;
    for (const Element_Info& e : region.elements) {
      if (e.z == 0) return;
    }
    ahead = true;
    const bool freePathDrawn = P.presetRandom != 0.0;
    alignas(32) double draws[4];
    if (press::TakeAhead(generator, freePathDrawn ? 3 : 4, draws)) {
      elementDraw = draws[0];
      angleDraw = draws[1];
      azimuthDraw = draws[2];
      if (!freePathDrawn) P.presetRandom = draws[3];
    } else {
      elementDraw = press::DrawFrom(generator);
      angleDraw = press::DrawFrom(generator);
      azimuthDraw = press::DrawFrom(generator);
      if (!freePathDrawn) P.presetRandom = press::DrawFrom(generator);
    }
    double logs[4];
    fastmath::vector::Log4(E, angleDraw, P.presetRandom,
                           joy_luo::LogArgument(*region.elements.front(), E), logs);
    bracket = BracketEnergy(E);
    logEnergy = logs[0];
    logAngleDraw = logs[1];
    logFreePathDraw = logs[2];
    logFirstLoss = logs[3];
#else
    (void)region;
    (void)P;
    (void)collides;
#endif
  }
  QUOREL_ALWAYS_INLINE void AtEnergy(double E) {
    if (ahead) return;
    bracket = BracketEnergy(E);
    logEnergy = FastLog(E);
  }
  QUOREL_ALWAYS_INLINE double Total(const Region&, const Element_Info& e, double E) const {
    return mott_interpolation::Total(e, E, bracket, logEnergy);
  }
  QUOREL_ALWAYS_INLINE double ElementDraw() const {
    return ahead ? elementDraw : press::DrawFrom(generator);
  }
  QUOREL_ALWAYS_INLINE double Angle(const Region&, const Element_Info& e, double E) {
    if (ahead) {
      const double logR = logAngleDraw;
      return mott_interpolation::AngleOfDraw(
          e, bracket, logEnergy, angleDraw, [logR] { return logR; }, &thetaPath);
    }
    thetaPath = fastmath::SinePath::Unknown;
    return mott_interpolation::Angle(e, E, bracket, logEnergy,
                                     [this] { return press::DrawFrom(generator); });
  }
  QUOREL_ALWAYS_INLINE double AzimuthDraw() const {
    return ahead ? azimuthDraw : press::DrawFrom(generator);
  }
  QUOREL_ALWAYS_INLINE double FreePathLog(TrajectoryPoint& P) const {
    if (ahead) return logFreePathDraw;
    if (P.presetRandom == 0.0) P.presetRandom = press::DrawFrom(generator);
    return FastLog(P.presetRandom);
  }
  QUOREL_ALWAYS_INLINE double Loss(const Region& r, double E) const {
    return joy_luo::StoppingPower(r, E, ahead ? &logFirstLoss : nullptr);
  }
  QUOREL_ALWAYS_INLINE void Direction(double out[3], double cx, double cy, double cz, double theta,
                                      double phi) const {
    RotateDirection(out, cx, cy, cz, theta, phi, thetaPath);
  }
  QUOREL_ALWAYS_INLINE double Random() const {
    return press::DrawFrom(generator);
  }
};

// Σ σ·c/A (for the element choice) and Σ c·N_A·ρ/A·σ (the inverse mean free path, 1/nm) of the
// region's elements at energy E; each element's σ is kept on it for the choice.
struct CrossSections {
  double sum;
  double inverseFreePath;
};
template <class Physics>
QUOREL_ALWAYS_INLINE CrossSections ElasticCrossSections(Physics& physics, Region& region, double E,
                                                        bool pure) {
  physics.AtEnergy(E);
  double sigmaSum = 0.0;
  double inverseFreePath = 0.0;
  for (Element_Info& e : region.elements) {
    e.sigmaScratch = physics.Total(region, e, E);
    if (!pure) sigmaSum += e.sigmaScratch * e.weightFraction / e.atomicWeight;
    inverseFreePath += e.freePathScratch * e.sigmaScratch;
  }
  return {sigmaSum, inverseFreePath};
}

// The element struck, in proportion to σ·c/A (one draw); in a pure element the only one (the
// cumulative share there is x / x, 1 or NaN, and both choose it).
template <class Physics>
QUOREL_ALWAYS_INLINE const Element_Info& ChooseElement(Physics& physics, const Region& region,
                                                       double sigmaSum, bool pure) {
  const double u = physics.ElementDraw();
  const Element_Info* chosen = region.elements.back();
  if (!pure) {
    double cumulative = 0.0;
    for (const Element_Info& e : region.elements) {
      cumulative += e.sigmaScratch * e.weightFraction / e.atomicWeight;
      if (u <= cumulative / sigmaSum) {
        chosen = &e;
        break;
      }
    }
  }
  return *chosen;
}

// The flight's new direction after a deflection by theta about the azimuth phi.
template <class Physics>
QUOREL_ALWAYS_INLINE void Turn(Physics& physics, TrajectoryPoint& P, double theta, double phi) {
  double direction[3];
  physics.Direction(direction, P.cx, P.cy, P.cz, theta, phi);
  P.cx = direction[0];
  P.cy = direction[1];
  P.cz = direction[2];
}

// The loop's fixed values, kept apart from the Simulation so that they stay in registers while
// points are written (a point's doubles could otherwise be the Simulation's as far as the
// compiler knows).
struct Limits {
  double bottom, minimumEnergy, lateralLimit;
  bool grains;
};
inline Limits LimitsOf(const Simulation& simulation) {
  return {simulation.sampleBottom, simulation.minimumEnergy, simulation.lateralLimit,
          simulation.sampleKind == GrainBoundary};
}

// The per-element factor of the inverse mean free path, c·N_A·ρ/A (as the product is written
// below, so that c·N_A·ρ/A·σ is the same to the last bit): taken out of the collision, where
// its division would delay every step.
inline void PrepareRegions(Simulation& simulation) {
  for (Region& region : simulation.regions) {
    for (Element_Info& e : region.elements) {
      e.freePathScratch = e.weightFraction * kAvogadroPerNm3 * region.density / e.atomicWeight;
    }
  }
}

// An electron on its way: its step index (1 at launch) and the sums its means and the extents
// come from, kept while it flies (the hooks take the simulation and could otherwise be reading
// the extents there); stored when it stops.
struct Flight {
  int k = 1;
  double stepSum = 0.0, sumX = 0.0, sumY = 0.0, sumZ = 0.0;
  double lossSum = 0.0, phiSum = 0.0, thetaSum = 0.0;
  double maxX = 0.0, maxY = 0.0, maxZ = 0.0, minX = 0.0, minY = 0.0, minZ = 0.0;
  double maxDepth = 0.0;
};

// The launch point takes the beam's energy, direction and region; the trajectory's flags and
// counts start again.
QUOREL_ALWAYS_INLINE Flight BeginFlight(Simulation& simulation, Trajectory& trajectory) {
  std::vector<TrajectoryPoint>& points = trajectory.points;
  points.resize(1);
  TrajectoryPoint& launch = points.front();
  launch.energy = simulation.beamEnergy;
  simulation.stepIndex = 0;
  launch.region = RegionOf(simulation, launch.x, launch.z);
  const double theta = simulation.beamTheta;
  const double phi = simulation.beamPhi;
  launch.cx = std::cos(phi) * std::sin(theta);
  launch.cy = std::sin(phi) * std::sin(theta);
  launch.cz = std::cos(theta);
  trajectory.backscattered = trajectory.transmitted = trajectory.detected = 0;
  trajectory.collisionCount = 0;
  trajectory.maxDepth = 0.0;
  Flight f;
  f.maxX = simulation.maxX;
  f.maxY = simulation.maxY;
  f.maxZ = simulation.maxZ;
  f.minX = simulation.minX;
  f.minY = simulation.minY;
  f.minZ = simulation.minZ;
  simulation.stepIndex = 1;
  return f;
}

// The collision at the trajectory's last point P: elastic cross sections, energy loss, the
// deflection (none at the launch point nor on a boundary point) and the free flight. P takes its
// new direction and step length; the stopping power g and whether the flight ends at the minimum
// energy are left for the flight. (Separate values rather than one struct: a struct passed on
// would be written to memory in doubles and read back in a piece, which stalls.)
template <class Physics>
QUOREL_ALWAYS_INLINE void Collide(const Limits& limits, TrajectoryPoint& P, Flight& f,
                                  Physics& physics, double& g, bool& stopsHere) {
  Region& region = *P.region;
  // Elastic collision: none at the launch point nor on a boundary point (nor in a region
  // without atoms, which a validated sample never has).
  const bool collides = f.k != 1 && P.crossedBoundary == 0 && !region.elements.empty();
  physics.Ahead(region, P, collides);

  const bool pure = region.elements.size() == 1;
  const CrossSections sigma = ElasticCrossSections(physics, region, P.energy, pure);

  // The energy loss and the mean free path at this energy need nothing of the collision: taken
  // first, the next step's energy can be worked out while the deflection still is.
  g = physics.Loss(region, P.energy);
  f.lossSum += g;
  const double lambda = 1.0 / sigma.inverseFreePath;

  double theta = 0.0, phi = 0.0;
  if (collides) {
    const Element_Info& struck = ChooseElement(physics, region, sigma.sum, pure);
    theta = physics.Angle(region, struck, P.energy);
    phi = kTwoPi * physics.AzimuthDraw();
    f.thetaSum += theta;
    f.phiSum += phi;
  }

  // Free flight drawn from the exponential law of the mean free path.
  double s = -lambda * physics.FreePathLog(P);
  if (collides) Turn(physics, P, theta, phi);
  if (limits.grains && P.z + s * P.cz > limits.bottom) {
    s = ReachBottom(limits.bottom, P.z, P.cz, std::fabs(limits.bottom - P.z) / P.cz);
  }
  stopsHere = limits.minimumEnergy > P.energy + g * s && g != 0;
  if (stopsHere) s = (limits.minimumEnergy - P.energy) / g;
  P.stepLength = s;
  f.stepSum += s;
}

// The flight from the trajectory's last point after its collision: the next point is appended
// (on the bound where the flight leaves its region) and the sums and flags updated. False when
// the electron stops there.
template <class Physics>
QUOREL_ALWAYS_INLINE bool Advance(Simulation& simulation, const Limits& limits,
                                  Trajectory& trajectory, TrajectoryPoint& P, Flight& f, double g,
                                  bool stopsHere, Physics& physics) {
  std::vector<TrajectoryPoint>& points = trajectory.points;
  Region& region = *P.region;
  const double s = P.stepLength;
  TrajectoryPoint N;
  N.x = P.x + s * P.cx;
  N.y = P.y + s * P.cy;
  N.z = P.z + s * P.cz;
  N.cx = P.cx;
  N.cy = P.cy;
  N.cz = P.cz;
  N.region = &region;
  ++trajectory.collisionCount;
  f.k += 1;
  simulation.stepIndex = f.k;

  // Crossing a bound: a flight that leaves its region through a bound ends on it, N takes the
  // region beyond (stranded when none lies beyond), the next flight's number is drawn now and
  // P's step becomes the path to the bound. Written out here rather than as a function of its
  // own: passed by reference, N would live in memory instead of registers, a few per cent of
  // the loop's time.
  bool crossed = false;
  bool stranded = false;
  if (CrossesBound(simulation, region, N)) {
    crossed = true;
    const double along = limits.grains ? N.cx : N.cz;
    const int side = along < 0 ? 0 : 1;
    const Position q = BoundaryIntersection(simulation, region, N, side);
    if (Region* beyond = NextRegion(simulation, region, side)) {
      N.region = beyond;
    } else {
      stranded = true;
    }
    N.x = q.x;
    N.y = q.y;
    N.z = q.z;
    N.crossedBoundary = 1;
    N.presetRandom = physics.Random();
    const double dx = q.x - P.x, dy = q.y - P.y, dz = q.z - P.z;
    P.stepLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // A flight cut at the minimum energy ends exactly there: recomputed, the energy could come
  // out a rounding unit above it and start a spurious extra collision.
  N.energy = stopsHere && !crossed ? limits.minimumEnergy : P.energy + g * P.stepLength;
  // Constructed in place from the values: a copy of the whole point would read it back in
  // vector-sized parts just after writing it in doubles, a read that has to wait for the writes
  // to reach the cache (and the next step's energy is among them). Compilers without
  // parenthesised aggregate initialisation copy it.
#if defined(__cpp_aggregate_paren_init)
  points.emplace_back(N.x, N.y, N.z, N.cx, N.cy, N.cz, N.stepLength, N.energy, N.presetRandom,
                      N.crossedBoundary, N.region);  // invalidates P
#else
  points.push_back(N);  // invalidates P
#endif

  if (N.x > f.maxX) f.maxX = N.x;
  if (N.y > f.maxY) f.maxY = N.y;
  if (N.z > f.maxZ) f.maxZ = N.z;
  f.sumX += N.x;
  f.sumY += N.y;
  f.sumZ += N.z;
  if (N.z > f.maxDepth) f.maxDepth = N.z;
  if (N.x < f.minX) f.minX = N.x;
  if (N.y < f.minY) f.minY = N.y;
  if (N.z < f.minZ) f.minZ = N.z;

  if (N.z < 0) trajectory.backscattered = 1;
  if (N.z >= limits.bottom) trajectory.transmitted = 1;

  return N.energy > limits.minimumEnergy && trajectory.backscattered == 0 && N.z < limits.bottom &&
         -limits.lateralLimit < N.x && N.x < limits.lateralLimit && !stranded &&
         points.size() < MAX_TRAJECTORY_POINTS;
}

// The trajectory's means and depth and the simulation's extents once the electron has stopped.
QUOREL_ALWAYS_INLINE void EndFlight(Simulation& simulation, Trajectory& trajectory,
                                    const Flight& f) {
  simulation.maxX = f.maxX;
  simulation.maxY = f.maxY;
  simulation.maxZ = f.maxZ;
  simulation.minX = f.minX;
  simulation.minY = f.minY;
  simulation.minZ = f.minZ;
  trajectory.maxDepth = f.maxDepth;
  const int n = trajectory.collisionCount;
  if (n > simulation.maxCollisions) simulation.maxCollisions = n;
  trajectory.meanFreePath = f.stepSum / n;
  trajectory.meanEnergyLoss = f.lossSum / n;
  trajectory.meanPhi = n == 1 ? f.phiSum : f.phiSum / (n - 1);
  trajectory.meanTheta = n == 1 ? f.thetaSum : f.thetaSum / (n - 1);
  trajectory.meanX = f.sumX / n;
  trajectory.meanY = f.sumY / n;
  trajectory.meanZ = f.sumZ / n;
}

}  // namespace tracking
