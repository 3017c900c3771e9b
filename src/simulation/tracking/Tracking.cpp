#include "simulation/tracking/Tracking.h"

#include <cmath>
#include <limits>

#include "models/DirectionCosines.h"
#include "models/EnergyLoss.h"
#include "models/EnergyLossInline.h"
#include "models/FastMath.h"
#include "models/FastMathVector.h"
#include "models/PressDraw.h"
#include "models/Random.h"
#include "models/elastic/ElasticModels.h"
#include "models/elastic/MottInterpolationInline.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"

namespace {

constexpr double kTwoPi = 6.283185308;
// Avogadro's number × 1e-21 (cm³ → nm³): turns ρ / A into atoms per nm³.
constexpr double kAvogadroPerNm3 = 602.3;
// Step added while a grain-boundary flight still ends short of the lower face (nm).
constexpr double kBottomNudge = 1e-6;

void RequireHooks(const Simulation& simulation) {
  if (!simulation.totalCrossSectionFn || !simulation.scatteringAngleFn ||
      !simulation.energyLossFn || !simulation.directionCosineFn || !simulation.randomFn) {
    throw quorel_error("Tracking needs every physics model to be installed");
  }
}

// Lengthens a grain-boundary flight until it ends on or below the lower face. The step grows by
// kBottomNudge; where that is below the step's rounding unit it grows by one unit instead, so
// the loop always ends.
double ReachBottom(double bottom, double z, double cz, double step) {
  while (bottom > z + step * cz) {
    const double longer = step + kBottomNudge;
    step = longer > step ? longer : std::nextafter(step, std::numeric_limits<double>::infinity());
  }
  return step;
}

// The boundary test of a new point: true when the flight to it left its region through a bound
// while still in the sample. A flight that ends above the surface has left the sample, unless it
// crossed a bound below the surface on its way out.
bool CrossesBound(const Simulation& simulation, const Region& region, const TrajectoryPoint& n) {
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

template <class Physics>
void TrackWith(Simulation& simulation, Trajectory& trajectory, Physics physics);

// Launch and Track once the hooks are known to be there and the stream follows the
// Simulation's seed word: SimulateElectron checks that once per electron, not once each.
void LaunchChecked(Simulation& simulation, TrajectoryPoint& point, RandomStream& random);
void TrackChecked(Simulation& simulation, Trajectory& trajectory, RandomStream& random);

}  // namespace

void Launch(Simulation& simulation, TrajectoryPoint& point, RandomStream& random) {
  RequireHooks(simulation);
  random.Follow(simulation.seed);
  LaunchChecked(simulation, point, random);
}

namespace {

void LaunchChecked(Simulation& simulation, TrajectoryPoint& point, RandomStream& random) {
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

}  // namespace

void SimulateElectron(Simulation& simulation, Trajectory& trajectory, RandomStream& random) {
  RequireHooks(simulation);
  if (simulation.regions.empty()) throw quorel_error("Track: the sample has no region");
  random.Follow(simulation.seed);
  TrajectoryPoint launch;
  LaunchChecked(simulation, launch, random);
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

// The steps of one collision, in the order the loop takes them.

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

template <class Physics>
void TrackWith(Simulation& simulation, Trajectory& trajectory, Physics physics) {
  const double bottom = simulation.sampleBottom;
  const double minimumEnergy = simulation.minimumEnergy;
  const double lateralLimit = simulation.lateralLimit;
  const bool grains = simulation.sampleKind == GrainBoundary;

  std::vector<TrajectoryPoint>& points = trajectory.points;
  points.resize(1);
  {
    TrajectoryPoint& launch = points.front();
    launch.energy = simulation.beamEnergy;
    simulation.stepIndex = 0;
    launch.region = RegionOf(simulation, launch.x, launch.z);
    const double theta = simulation.beamTheta;
    const double phi = simulation.beamPhi;
    launch.cx = std::cos(phi) * std::sin(theta);
    launch.cy = std::sin(phi) * std::sin(theta);
    launch.cz = std::cos(theta);
  }
  trajectory.backscattered = trajectory.transmitted = trajectory.detected = 0;
  trajectory.collisionCount = 0;
  trajectory.maxDepth = 0.0;
  double stepSum = 0.0, sumX = 0.0, sumY = 0.0, sumZ = 0.0;
  double lossSum = 0.0, phiSum = 0.0, thetaSum = 0.0;
  // The extents in registers while the electron flies (the hooks take the simulation and could
  // otherwise be reading them); stored when it stops.
  double maxX = simulation.maxX, maxY = simulation.maxY, maxZ = simulation.maxZ;
  double minX = simulation.minX, minY = simulation.minY, minZ = simulation.minZ;
  double maxDepth = 0.0;
  simulation.stepIndex = 1;
  // The per-element factor of the inverse mean free path, c·N_A·ρ/A (as the product is written
  // below, so that c·N_A·ρ/A·σ is the same to the last bit): taken out of the collision, where
  // its division would delay every step.
  for (Region& region : simulation.regions) {
    for (Element_Info& e : region.elements) {
      e.freePathScratch = e.weightFraction * kAvogadroPerNm3 * region.density / e.atomicWeight;
    }
  }

  for (std::size_t p = 0;; ++p) {
    TrajectoryPoint& P = points[p];
    const int k = simulation.stepIndex;
    Region& region = *P.region;

    // Elastic collision: none at the launch point nor on a boundary point (nor in a region
    // without atoms, which a validated sample never has).
    const bool collides = k != 1 && P.crossedBoundary == 0 && !region.elements.empty();
    physics.Ahead(region, P, collides);

    const bool pure = region.elements.size() == 1;
    const CrossSections sigma = ElasticCrossSections(physics, region, P.energy, pure);

    // The energy loss and the mean free path at this energy need nothing of the collision: taken
    // first, the next step's energy can be worked out while the deflection still is.
    const double g = physics.Loss(region, P.energy);
    lossSum += g;
    const double lambda = 1.0 / sigma.inverseFreePath;

    double theta = 0.0, phi = 0.0;
    if (collides) {
      const Element_Info& struck = ChooseElement(physics, region, sigma.sum, pure);
      theta = physics.Angle(region, struck, P.energy);
      phi = kTwoPi * physics.AzimuthDraw();
      thetaSum += theta;
      phiSum += phi;
    }

    // Free flight drawn from the exponential law of the mean free path.
    double s = -lambda * physics.FreePathLog(P);
    if (collides) Turn(physics, P, theta, phi);
    if (grains && P.z + s * P.cz > bottom) {
      s = ReachBottom(bottom, P.z, P.cz, std::fabs(bottom - P.z) / P.cz);
    }
    const bool stopsHere = minimumEnergy > P.energy + g * s && g != 0;
    if (stopsHere) s = (minimumEnergy - P.energy) / g;
    P.stepLength = s;
    stepSum += s;

    TrajectoryPoint N;
    N.x = P.x + s * P.cx;
    N.y = P.y + s * P.cy;
    N.z = P.z + s * P.cz;
    N.cx = P.cx;
    N.cy = P.cy;
    N.cz = P.cz;
    N.region = &region;
    ++trajectory.collisionCount;
    simulation.stepIndex = k + 1;

    // Crossing a bound: a flight that leaves its region through a bound ends on it, N takes the
    // region beyond (stranded when none lies beyond), the next flight's number is drawn now and
    // P's step becomes the path to the bound. Written out here rather than as a function of its
    // own: passed by reference, N would live in memory instead of registers, a few per cent of
    // the loop's time.
    bool crossed = false;
    bool stranded = false;
    if (CrossesBound(simulation, region, N)) {
      crossed = true;
      const double along = grains ? N.cx : N.cz;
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
    N.energy = stopsHere && !crossed ? minimumEnergy : P.energy + g * P.stepLength;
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

    if (N.x > maxX) maxX = N.x;
    if (N.y > maxY) maxY = N.y;
    if (N.z > maxZ) maxZ = N.z;
    sumX += N.x;
    sumY += N.y;
    sumZ += N.z;
    if (N.z > maxDepth) maxDepth = N.z;
    if (N.x < minX) minX = N.x;
    if (N.y < minY) minY = N.y;
    if (N.z < minZ) minZ = N.z;

    if (N.z < 0) trajectory.backscattered = 1;
    if (N.z >= bottom) trajectory.transmitted = 1;

    const bool goesOn = N.energy > minimumEnergy && trajectory.backscattered == 0 && N.z < bottom &&
                        -lateralLimit < N.x && N.x < lateralLimit && !stranded &&
                        points.size() < MAX_TRAJECTORY_POINTS;
    if (!goesOn) break;
  }

  simulation.maxX = maxX;
  simulation.maxY = maxY;
  simulation.maxZ = maxZ;
  simulation.minX = minX;
  simulation.minY = minY;
  simulation.minZ = minZ;
  trajectory.maxDepth = maxDepth;
  const int n = trajectory.collisionCount;
  if (n > simulation.maxCollisions) simulation.maxCollisions = n;
  trajectory.meanFreePath = stepSum / n;
  trajectory.meanEnergyLoss = lossSum / n;
  trajectory.meanPhi = n == 1 ? phiSum : phiSum / (n - 1);
  trajectory.meanTheta = n == 1 ? thetaSum : thetaSum / (n - 1);
  trajectory.meanX = sumX / n;
  trajectory.meanY = sumY / n;
  trajectory.meanZ = sumZ / n;
}

}  // namespace
