#include <gtest/gtest.h>

#include "models/Random.h"

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "simulation/tracking/Tracking.h"
#include "support/ScriptedHooks.h"

namespace {

using scripted::CurrentScript;
using scripted::RandomForStep;

constexpr double kLambda = 10.0;  // mean free path of the fixture regions (nm)
constexpr double kTight = 1e-9;

class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::ResetScript();
    scripted::InstallScriptedHooks(simulation);
    simulation.beamRadius = 0.0;
    simulation.beamEnergy = 1.0;
    simulation.minimumEnergy = 0.05;
  }

  // Launches with two scripted numbers (irrelevant at radius 0), queues `randoms`, tracks.
  void Run(std::initializer_list<double> randoms, double tiltDegrees = 0.0) {
    simulation.beamTheta = tiltDegrees * 3.141592654 / 180;
    CurrentScript().randoms = {0.5, 0.5};
    CurrentScript().randoms.insert(CurrentScript().randoms.end(), randoms);
    TrajectoryPoint launch;
    Launch(simulation, launch, random);
    trajectory.points.assign(1, launch);
    Track(simulation, trajectory, random);
  }

  const TrajectoryPoint& At(std::size_t i) const { return trajectory.points.at(i); }

  Simulation simulation;
  Trajectory trajectory;
  RandomStream random;  // the scripted hooks draw from the script, not from it
};

TEST(Launch, PlacesAGaussianSpotAroundTheBeam) {
  struct Case {
    double radius, beamX, tiltDegrees, r1, r2;
    double x, y;
  };
  // With R = 3.3 nm the spot's σ is 1 nm: R2 = e^-0.5 gives a distance of exactly 1 nm.
  const double oneNm = std::exp(-0.5);
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.3, 0.7, 0.0, 0.0},      {0.0, 42.0, 30.0, 0.9, 0.1, 42.0, 0.0},
      {3.3, 0.0, 0.0, 1e-300, oneNm, 1.0, 0.0},  // α = 0: along x
      {3.3, 5.0, 0.0, 0.25, oneNm, 5.0, 1.0},    // α = π/2: along y
      {3.3, 0.0, 60.0, 0.5, oneNm, -0.5, 0.0},   // along −x, foreshortened by cos θ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "radius " << c.radius << " tilt " << c.tiltDegrees << " R1 " << c.r1);
    scripted::ResetScript();
    Simulation simulation;
    scripted::InstallScriptedHooks(simulation);
    simulation.beamRadius = c.radius;
    simulation.beamX = c.beamX;
    simulation.beamTheta = c.tiltDegrees * 3.141592654 / 180;
    CurrentScript().randoms = {c.r1, c.r2};
    TrajectoryPoint point;
    RandomStream random;
    Launch(simulation, point, random);
    EXPECT_EQ(CurrentScript().randomCalls, 2);
    EXPECT_NEAR(point.x, c.x, 1e-7);
    EXPECT_NEAR(point.y, c.y, 1e-7);
    EXPECT_EQ(point.z, 0.0);
    if (c.radius == 0.0) {
      EXPECT_EQ(point.x, c.beamX);
      EXPECT_EQ(point.y, 0.0);
    }
  }
}

TEST_F(TrackingTest, FirstStepRunsAlongTheBeamThenCollisionsDrawInOrder) {
  scripted::BuildSample(simulation, {1000}, MultiLayer, false, 0);
  CurrentScript().angle = 0.4;
  // Pass 1: free path 20 (no collision). Pass 2: element choice, azimuth 0.25, free path 100,
  // which the minimum energy cuts to 75 nm (0.8 keV → 0.05 keV at 0.01 keV/nm).
  Run({RandomForStep(20, kLambda), 0.6, 0.25, RandomForStep(100, kLambda)}, 30.0);

  ASSERT_EQ(trajectory.points.size(), 3u);
  const double sinT = std::sin(30 * 3.141592654 / 180), cosT = std::cos(30 * 3.141592654 / 180);
  EXPECT_NEAR(At(0).stepLength, 20, kTight);
  EXPECT_NEAR(At(1).x, 20 * sinT, kTight);
  EXPECT_EQ(At(1).y, 0.0);
  EXPECT_NEAR(At(1).z, 20 * cosT, kTight);
  EXPECT_NEAR(At(1).energy, 0.8, kTight);

  EXPECT_EQ(CurrentScript().randomCalls, 2 + 4);
  EXPECT_TRUE(CurrentScript().randoms.empty());
  ASSERT_EQ(CurrentScript().rotations.size(), 1u);
  EXPECT_EQ(CurrentScript().rotations[0].first, 0.4);
  EXPECT_EQ(CurrentScript().rotations[0].second, 6.283185308 * 0.25);
  EXPECT_NEAR(CurrentScript().angleEnergies.at(0), 0.8, kTight);

  // The deflected direction is stored on the collision point and carried to the next one.
  const TrajectoryPoint& p1 = At(1);
  EXPECT_NEAR(p1.cx * sinT + p1.cz * cosT, std::cos(0.4), kTight);
  EXPECT_NEAR(At(1).stepLength, 75, 1e-7);
  EXPECT_NEAR(At(2).x, p1.x + 75 * p1.cx, 1e-7);
  EXPECT_NEAR(At(2).z, p1.z + 75 * p1.cz, 1e-7);
  EXPECT_NEAR(At(2).energy, simulation.minimumEnergy, 1e-12);

  EXPECT_EQ(trajectory.collisionCount, 2);
  EXPECT_EQ(trajectory.backscattered, 0);
  EXPECT_EQ(trajectory.transmitted, 0);
  EXPECT_NEAR(trajectory.meanFreePath, (20 + 75) / 2.0, 1e-7);
  EXPECT_EQ(trajectory.meanEnergyLoss, -0.01);
  EXPECT_EQ(trajectory.meanTheta, 0.4);
  EXPECT_EQ(trajectory.meanPhi, 6.283185308 * 0.25);
  EXPECT_NEAR(trajectory.meanZ, (At(1).z + At(2).z) / 2, 1e-9);
  EXPECT_EQ(trajectory.maxDepth, std::max(At(1).z, At(2).z));
  EXPECT_EQ(simulation.maxCollisions, 2.0);
  EXPECT_EQ(simulation.stepIndex, 3);
  EXPECT_EQ(simulation.maxZ, trajectory.maxDepth);
}

TEST_F(TrackingTest, ElementIsChosenByItsShareOfTheCrossSection) {
  // Shares σ·c/A of 1 : 3, so the first element covers u ≤ 0.25.
  auto region = std::make_unique<Region>();
  region->density = 1.0;
  region->status = 1;
  region->elements.push_back(scripted::MakeElement(13, 2.0, 0.5, 0.004));
  region->elements.push_back(scripted::MakeElement(79, 1.0, 0.5, 0.006));
  simulation.regions.push_back(std::move(region));
  LayOut(simulation, {1e6}, MultiLayer, false, 0);
  const std::pair<double, int> cases[] = {{0.1, 13}, {0.24, 13}, {0.26, 79}, {0.99, 79}};
  for (const auto& [u, z] : cases) {
    SCOPED_TRACE(u);
    scripted::ResetScript();
    CurrentScript().energyLoss = -0.5;  // a short trajectory: two passes
    Run({0.5, u, 0.5, 0.5});
    ASSERT_FALSE(CurrentScript().angleElements.empty());
    EXPECT_EQ(CurrentScript().angleElements.front(), z);
  }
}

TEST_F(TrackingTest, CrossingALayerStopsOnTheSharedBoundWithoutDeflection) {
  scripted::BuildSample(simulation, {10, 20}, MultiLayer, false, 0);
  Region* top = simulation.regions.front();
  Region* lower = simulation.regions.back();
  // Free path 15 crosses z = 10; the number preset there flies 25 nm, through the lower face.
  const double preset1 = RandomForStep(25, kLambda);
  Run({RandomForStep(15, kLambda), preset1, 0.123});

  ASSERT_EQ(trajectory.points.size(), 3u);
  EXPECT_EQ(At(0).region, top);
  EXPECT_EQ(At(1).z, 10.0);
  EXPECT_EQ(At(1).x, 0.0);
  EXPECT_EQ(At(1).crossedBoundary, 1);
  EXPECT_EQ(At(1).region, lower);
  EXPECT_EQ(At(1).presetRandom, preset1);
  EXPECT_EQ(At(0).stepLength, 10.0);  // shortened to the bound
  EXPECT_NEAR(At(1).energy, 1.0 - 0.01 * 10, kTight);
  EXPECT_EQ(At(1).cz, 1.0);  // no collision on the boundary point

  // Lower face of a sample without substrate: ends on it, keeps its region, transmitted.
  EXPECT_EQ(At(2).z, 30.0);
  EXPECT_EQ(At(2).z, simulation.sampleBottom);
  EXPECT_EQ(At(2).region, lower);
  EXPECT_EQ(At(2).crossedBoundary, 1);
  EXPECT_EQ(At(2).presetRandom, 0.123);
  EXPECT_EQ(trajectory.transmitted, 1);
  EXPECT_EQ(trajectory.backscattered, 0);

  EXPECT_TRUE(CurrentScript().angleElements.empty());
  EXPECT_TRUE(CurrentScript().randoms.empty());
  // The step sum keeps the drawn lengths, not the shortened ones.
  EXPECT_NEAR(trajectory.meanFreePath, (15 + 25) / 2.0, 1e-9);
  EXPECT_EQ(trajectory.meanPhi, 0.0);
}

TEST_F(TrackingTest, ABackscatteredElectronKeepsItsFullLastStep) {
  scripted::BuildSample(simulation, {10, 20}, MultiLayer, true, 0);
  CurrentScript().angle = 3.141592654;  // straight back up
  Run({RandomForStep(5, kLambda), 0.5, 0.0001, RandomForStep(12, kLambda)});

  ASSERT_EQ(trajectory.points.size(), 3u);
  EXPECT_NEAR(At(2).z, -7.0, 1e-7);
  EXPECT_EQ(At(2).crossedBoundary, 0);  // above the surface: no boundary placement
  EXPECT_EQ(At(2).region, simulation.regions.front());
  EXPECT_EQ(trajectory.backscattered, 1);
  EXPECT_EQ(trajectory.transmitted, 0);
  EXPECT_NEAR(At(2).energy, 1.0 - 0.01 * 17, 1e-9);
  EXPECT_NEAR(trajectory.maxDepth, 5.0, kTight);
  EXPECT_NEAR(simulation.minZ, -7.0, 1e-7);
}

TEST_F(TrackingTest, AnElectronLeavingFromALowerLayerCrossesTheLayersAbove) {
  scripted::BuildSample(simulation, {10, 20}, MultiLayer, true, 0);
  Region* top = simulation.regions.front();
  Region* lower = top->next;
  CurrentScript().angle = 3.141592654;  // straight back up
  // Down 15 nm (through z = 10, then 5 nm more in the lower layer), back up 20 nm: the flight
  // would end 5 nm above the surface, but it meets the top layer's lower face at z = 10 first
  // and goes on in the top layer over a new free path (12 nm: out at z = -2).
  Run({RandomForStep(15, kLambda), RandomForStep(5, kLambda), 0.5, 0.0001,
       RandomForStep(20, kLambda), RandomForStep(12, kLambda)});
  ASSERT_EQ(trajectory.points.size(), 5u);
  EXPECT_NEAR(At(2).z, 15.0, 1e-9);
  EXPECT_EQ(At(2).region, lower);
  EXPECT_EQ(At(3).z, 10.0);
  EXPECT_EQ(At(3).crossedBoundary, 1);
  EXPECT_EQ(At(3).region, top);
  EXPECT_NEAR(At(2).stepLength, 5.0, 1e-9);
  EXPECT_NEAR(At(4).z, -2.0, 1e-9);
  EXPECT_EQ(At(4).region, top);
  EXPECT_EQ(trajectory.backscattered, 1);
}

// Every flight runs in the region it is credited to, wherever it is below the surface, also the
// last flight of a backscattered electron: many trajectories through layers and grains, with
// scripted deflections and numbers from a fixed pseudo-random sequence.
TEST_F(TrackingTest, EveryFlightStaysInItsRegionBelowTheSurface) {
  struct Case {
    int kind;
    std::vector<double> sizes;
  };
  const Case cases[] = {{MultiLayer, {10, 20, 30}}, {GrainBoundary, {10, 20, 30}}};
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> uniform(1e-6, 1.0);
  int crossingsOnTheWayOut = 0;
  for (const Case& c : cases) {
    for (double angle : {0.6, 1.2, 2.4}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " angle " << angle);
      simulation.regions.clear();
      scripted::BuildSample(simulation, c.sizes, c.kind, true, 1e9);
      simulation.beamX = c.kind == GrainBoundary ? -12.0 : 0.0;
      for (int electron = 0; electron < 200; ++electron) {
        scripted::ResetScript();
        CurrentScript().angle = angle;
        CurrentScript().energyLoss = -0.005;  // about 200 nm of path
        for (int i = 0; i < 400; ++i) CurrentScript().randoms.push_back(uniform(generator));
        const std::deque<double> numbers = CurrentScript().randoms;
        trajectory = Trajectory();
        simulation.beamTheta = 0.0;
        TrajectoryPoint launch;
        Launch(simulation, launch, random);
        trajectory.points.assign(1, launch);
        Track(simulation, trajectory, random);
        for (std::size_t p = 0; p + 1 < trajectory.points.size(); ++p) {
          const TrajectoryPoint& a = At(p);
          const TrajectoryPoint& b = At(p + 1);
          // The part of the flight below the surface.
          const double t = b.z < 0 ? a.z / (a.z - b.z) : 1.0;
          const double x = a.x + t * (b.x - a.x), z = a.z + t * (b.z - a.z);
          const double across = c.kind == GrainBoundary ? x : z;
          const double from = c.kind == GrainBoundary ? a.x : a.z;
          ASSERT_GE(std::min(across, from), a.region->lowerBound - 1e-9) << "flight " << p;
          ASSERT_LE(std::max(across, from), a.region->upperBound + 1e-9) << "flight " << p;
          // A flight cut on its region's bound, after which the electron leaves the sample from
          // the region it entered.
          if (b.crossedBoundary && b.region != a.region && p + 2 == trajectory.points.size() - 1 &&
              trajectory.backscattered && At(p + 2).z < 0) {
            ++crossingsOnTheWayOut;
          }
        }
      }
    }
  }
  EXPECT_GT(crossingsOnTheWayOut, 0);  // the cases do exercise the crossing on the way out
}

TEST_F(TrackingTest, GrainBoundaryLowerFaceIsReachedByTheStepCut) {
  for (double tilt : {0.0, 17.0, 30.0, 45.0, 60.0, 75.0}) {
    SCOPED_TRACE(tilt);
    simulation.regions.clear();
    scripted::BuildSample(simulation, {100, 100}, GrainBoundary, true, 20.0);
    trajectory = Trajectory();
    simulation.beamX = 0.5;
    Run({RandomForStep(80, kLambda)}, tilt);
    ASSERT_EQ(trajectory.points.size(), 2u);
    const TrajectoryPoint& last = At(1);
    EXPECT_GE(last.z, 20.0);
    EXPECT_LE(last.z, 20.0 + 2e-6);
    EXPECT_EQ(last.crossedBoundary, 0);
    EXPECT_EQ(last.region, simulation.regions.back());
    EXPECT_EQ(trajectory.transmitted, 1);
    // A single step: the angle means are the plain (zero) sums.
    EXPECT_EQ(trajectory.collisionCount, 1);
    EXPECT_EQ(trajectory.meanPhi, 0.0);
    EXPECT_EQ(trajectory.meanTheta, 0.0);
    EXPECT_EQ(trajectory.meanFreePath, At(0).stepLength);
    EXPECT_EQ(trajectory.meanX, last.x);
  }
}

TEST_F(TrackingTest, AVeryThickGrainSampleStillEndsWhereTheNudgeIsBelowRounding) {
  // Beyond about 2e10 nm the 1e-6 nm nudge is lost in the step's rounding. In these cases the
  // cut step also rounds to a hair short of the lower face, so the nudge loop must still finish.
  CurrentScript().energyLoss = 0.0;
  const std::pair<double, double> cases[] = {{34117335839.138603, 7.585639963833995},
                                             {34082836150.612823, 8.13313840022583},
                                             {34017490911.4776, 10.516368730601162}};
  for (const auto& [bottom, tilt] : cases) {
    SCOPED_TRACE(tilt);
    simulation.regions.clear();
    scripted::BuildSample(simulation, {100}, GrainBoundary, true, bottom, 1e13);
    const double cz = std::cos(tilt * 3.141592654 / 180);
    const double cut = bottom / cz;
    ASSERT_LT(cut * cz, bottom) << "the case no longer rounds short";
    ASSERT_EQ(cut + 1e-6, cut) << "the case no longer loses the nudge";
    Run({0.5}, tilt);
    EXPECT_GE(trajectory.lastPoint().z, bottom);
    EXPECT_EQ(trajectory.transmitted, 1);
  }
}

TEST_F(TrackingTest, LeavingTheOuterGrainSidewaysStopsOnTheOuterFace) {
  scripted::BuildSample(simulation, {10, 20, 30}, GrainBoundary, false, 1e9);
  simulation.beamX = 25;
  Run({RandomForStep(20, kLambda), 0.77}, 80.0);
  ASSERT_EQ(trajectory.points.size(), 2u);
  EXPECT_EQ(At(1).x, 30.0);
  EXPECT_EQ(At(1).x, simulation.lateralLimit);
  EXPECT_EQ(At(1).region, simulation.regions.back());
  EXPECT_NEAR(At(1).z, 5.0 / std::tan(80 * 3.141592654 / 180), 1e-9);
  EXPECT_EQ(trajectory.backscattered, 0);
  EXPECT_EQ(trajectory.transmitted, 0);
}

TEST_F(TrackingTest, CrossingBetweenGrainsEntersTheNeighbour) {
  scripted::BuildSample(simulation, {10, 20, 30}, GrainBoundary, true, 1e9);
  simulation.beamX = -5;  // in the middle grain [−20, 0]
  Run({RandomForStep(20, kLambda), 0.5}, 60.0);
  ASSERT_GE(trajectory.points.size(), 2u);
  EXPECT_EQ(At(0).region, simulation.regions.front()->next);
  EXPECT_EQ(At(1).x, 0.0);
  EXPECT_EQ(At(1).region, simulation.regions.back());
  EXPECT_EQ(At(1).crossedBoundary, 1);
}

TEST_F(TrackingTest, LayersOfNoThicknessAndGapsNeverHoldAnElectron) {
  // Two top layers of zero thickness: the electron passes through both into the third.
  scripted::BuildSample(simulation, {0, 0, 20}, MultiLayer, false, 0);
  Run({RandomForStep(5, kLambda), 0.5, 0.5});
  ASSERT_LT(trajectory.points.size(), 1000u);
  EXPECT_EQ(At(1).region, simulation.regions.front()->next);
  EXPECT_EQ(At(2).region, simulation.regions.back());
  EXPECT_EQ(At(2).z, 0.0);

  // A gap between two layers (a damaged file): the electron stops at the face before it.
  scripted::ResetScript();
  scripted::InstallScriptedHooks(simulation);
  simulation.regions.back()->lowerBound = 15;
  Run({RandomForStep(50, kLambda), 0.5, 0.5});
  ASSERT_EQ(trajectory.points.size(), 3u);
  EXPECT_EQ(At(2).z, 0.0);
  EXPECT_EQ(trajectory.transmitted, 0);
}

TEST(BoundaryIntersection, HandlesParallelFlightsAndUnknownKinds) {
  Simulation simulation;
  scripted::BuildSample(simulation, {10, 20}, MultiLayer, false, 0);
  TrajectoryPoint flat;
  flat.x = 3;
  flat.z = 12;
  flat.cx = 1;
  const Position parallel = BoundaryIntersection(simulation, *simulation.regions.front(), flat, 1);
  EXPECT_EQ(parallel.z, -999.0);
  simulation.sampleKind = 5;
  const Position none = BoundaryIntersection(simulation, *simulation.regions.front(), flat, 1);
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.z, 0.0);
}

TEST(Track, RefusesAnEmptySampleOrMissingHooks) {
  Simulation simulation;
  RandomStream random;
  Trajectory trajectory;
  trajectory.points.resize(1);
  scripted::InstallScriptedHooks(simulation);
  EXPECT_THROW(Track(simulation, trajectory, random), quorel_error);
  scripted::BuildSample(simulation, {10}, MultiLayer, false, 0);
  simulation.energyLossFn = nullptr;
  EXPECT_THROW(Track(simulation, trajectory, random), quorel_error);
}

}  // namespace
