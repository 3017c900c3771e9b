#include <gtest/gtest.h>

#include "models/Random.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "models/DirectionCosines.h"
#include "simulation/quorel_error.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/tracking/Tracking.h"

namespace {

// Backscattering coefficients of bulk elements at normal incidence, with the two model families
// that need no data files. Measured values (about 0.06 for C, 0.15 Al, 0.30 Cu, 0.40 Ag,
// 0.50 Au at 10–20 keV) must rise with Z; the bands allow for the statistical error of this
// many electrons and for the screened Rutherford model's known excess for heavy elements.
TEST(QuickRun, BulkBackscatteringRisesWithZWithinMeasuredBands) {
  struct Band {
    const char* element;
    double low, high;
  };
  const Band bands[] = {{"C", 0.02, 0.10},
                        {"Al", 0.09, 0.20},
                        {"Cu", 0.23, 0.37},
                        {"Ag", 0.32, 0.48},
                        {"Au", 0.42, 0.61}};
  const long electrons = 1200;
  for (int model : {3, 2}) {
    for (double energy : {10.0, 20.0}) {
      double previous = 0.0;
      for (const Band& band : bands) {
        SCOPED_TRACE(::testing::Message()
                     << "model " << model << ", " << energy << " keV, " << band.element);
        QuickRunSettings settings;
        settings.totalCrossSectionModel = settings.partialCrossSectionModel = model;
        settings.seed = 11;
        auto simulation = BuildLayeredSimulation({{"", band.element, 0.0, 0.0}}, settings);
        const ElectronCounts counts = SimulateElectrons(*simulation, energy, electrons);
        const double eta = counts.BackscatterFraction();
        EXPECT_EQ(counts.transmitted, 0);
        EXPECT_GT(eta, band.low);
        EXPECT_LT(eta, band.high);
        EXPECT_GT(eta, previous);
        previous = eta;
      }
    }
  }
}

// The default model, Mott cross sections interpolated in the shipped Dirac partial-wave tables,
// with Joy and Luo's stopping power: the same physical bands, silicon included.
TEST(QuickRun, MottTablesGiveMeasuredBackscattering) {
  const std::tuple<const char*, double, double> bands[] = {{"C", 0.03, 0.10},  {"Al", 0.10, 0.20},
                                                           {"Si", 0.11, 0.21}, {"Cu", 0.24, 0.36},
                                                           {"Ag", 0.33, 0.46}, {"Au", 0.41, 0.56}};
  for (double energy : {10.0, 20.0}) {
    double previous = 0.0;
    for (const auto& [element, low, high] : bands) {
      SCOPED_TRACE(::testing::Message() << energy << " keV, " << element);
      QuickRunSettings settings;
      settings.seed = 3;
      auto simulation = BuildLayeredSimulation({{"", element, 0.0, 0.0}}, settings);
      const double eta = SimulateElectrons(*simulation, energy, 1200).BackscatterFraction();
      EXPECT_GT(eta, low);
      EXPECT_LT(eta, high);
      if (std::string(element) != "Si") {  // Al and Si lie within the statistical error
        EXPECT_GT(eta, previous);
        previous = eta;
      }
    }
  }
}

// Bethe's stopping power, continued below 6.338 J so that it never turns into a gain, tracks
// bulk samples as Joy and Luo's does within a few hundredths of η (Bethe loses somewhat less at
// low energy in light elements, more in heavy ones). Before the continuation Cu at 15 keV gave
// η ≈ 0.9 and C at 5 keV never finished.
TEST(QuickRun, BetheBackscattersLikeJoyLuo) {
  const std::tuple<const char*, double> cases[] = {{"C", 5.0}, {"Cu", 15.0}, {"Au", 20.0}};
  for (const auto& [element, energy] : cases) {
    SCOPED_TRACE(::testing::Message() << element << " " << energy << " keV");
    double eta[2];
    long collisions[2];
    for (int model : {0, 1}) {
      QuickRunSettings settings;
      settings.seed = 5;
      settings.energyLossModel = model;
      auto simulation = BuildLayeredSimulation({{"", element, 0.0, 0.0}}, settings);
      const ElectronCounts counts = SimulateElectrons(*simulation, energy, 1500);
      eta[model] = counts.BackscatterFraction();
      collisions[model] = static_cast<long>(counts.collisions);
    }
    std::printf("%s %g keV: eta Joy-Luo %.4f, Bethe %.4f\n", element, energy, eta[0], eta[1]);
    EXPECT_NEAR(eta[1], eta[0], 0.035);
    EXPECT_LT(collisions[1], 3 * collisions[0]);  // nobody flies on without losing energy
  }
}

// The same rotation as the default model, but not the default model: the tracking loop then
// calls every model through the Simulation's hooks.
void RotateThroughTheHook(double out[3], double cx, double cy, double cz, double theta,
                          double phi) {
  RotateDirection(out, cx, cy, cz, theta, phi);
}

// Every point of `electrons` trajectories: position, direction, energy, step.
std::vector<double> TrackPoints(Simulation& simulation, double energy, int electrons) {
  simulation.beamEnergy = energy;
  simulation.beamTheta = simulation.tiltDegrees * 3.141592654 / 180;
  std::vector<double> values;
  Trajectory trajectory;
  RandomStream random;
  for (int i = 0; i < electrons; ++i) {
    SimulateElectron(simulation, trajectory, random);
    for (const TrajectoryPoint& p : trajectory.points) {
      values.insert(values.end(), {p.x, p.y, p.z, p.cx, p.cy, p.cz, p.energy, p.stepLength});
    }
  }
  return values;
}

// The loop compiled for the default models tracks exactly as the same models called through
// the hooks: in a pure element, a compound, layers, and above 30 keV (where the angle draws
// through the hook from the same generator).
TEST(QuickRun, DefaultModelsTrackAsThroughTheHooks) {
  const struct {
    std::vector<SampleLayer> layers;
    double energy;
  } cases[] = {{{{"", "Cu", 0, 0}}, 20.0},
               {{{"", "SiO2", 0, 0}}, 10.0},
               {{{"", "Au", 0, 40}, {"", "Si", 0, 100}, {"", "Cu", 0, 0}}, 15.0},
               {{{"", "Au", 0, 0}}, 40.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layers.front().formula << " " << c.energy << " keV");
    QuickRunSettings settings;
    settings.seed = 5;
    settings.tiltDegrees = 20;
    auto direct = BuildLayeredSimulation(c.layers, settings);
    const std::vector<double> expected = TrackPoints(*direct, c.energy, 40);
    auto hooked = BuildLayeredSimulation(c.layers, settings);
    hooked->directionCosineFn = &RotateThroughTheHook;
    hooked->defaultPhysics = false;
    const std::vector<double> actual = TrackPoints(*hooked, c.energy, 40);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(double)), 0);
  }
}

TEST(QuickRun, ThinFilmsTransmitAndTheSeedReproducesTheRun) {
  QuickRunSettings settings;
  settings.totalCrossSectionModel = settings.partialCrossSectionModel = 2;
  settings.substrate = false;
  settings.seed = 5;
  auto film = BuildLayeredSimulation({{"film", "C", 0.0, 20.0}}, settings);
  const ElectronCounts first = SimulateElectrons(*film, 20, 300);
  EXPECT_GT(first.TransmissionFraction(), 0.9);

  auto again = BuildLayeredSimulation({{"film", "C", 0.0, 20.0}}, settings);
  const ElectronCounts second = SimulateElectrons(*again, 20, 300);
  EXPECT_EQ(second.transmitted, first.transmitted);
  EXPECT_EQ(second.collisions, first.collisions);
}

TEST(QuickRun, RefusesSamplesThatCannotRun) {
  QuickRunSettings settings;
  settings.totalCrossSectionModel = settings.partialCrossSectionModel = 3;
  EXPECT_THROW(BuildLayeredSimulation({}, settings), quorel_error);
  try {
    BuildLayeredSimulation({{"bad", "Xx", 1.0, 10.0}}, settings);
    FAIL() << "an unknown element was accepted";
  } catch (const quorel_error& error) {
    EXPECT_STREQ(error.what(), "Invalid element in region bad ");
  }
}

// The one sample builder: regions from formulas with their elements, densities (given or
// derived), colours and statuses, laid out as layers or grains.
TEST(SampleBuilder, BuildsLayersAndGrainsFromFormulas) {
  Simulation settings;
  settings.totalCrossSectionModel = settings.partialCrossSectionModel = 3;
  const std::vector<SampleLayer> layers = {
      {"", "SiO2", 0.0, 20.0}, {"alumina", "Al2O3", 3.95, 50.0}, {"", "CaCO3", 0.0, 0.0}};
  ASSERT_EQ(BuildSample(settings, layers, MultiLayer, true, 0.0), std::nullopt);
  ASSERT_EQ(settings.regions.size(), 3u);
  const Region& silica = *settings.regions.front();
  EXPECT_EQ(silica.name, "SiO2");
  EXPECT_EQ(silica.elements.size(), 2u);
  EXPECT_EQ(silica.userDefinedDensity, 0);
  EXPECT_EQ(silica.status, 1);
  EXPECT_EQ(silica.upperBound, 20.0);
  const Region& alumina = *silica.next;
  EXPECT_EQ(alumina.name, "alumina");
  EXPECT_EQ(alumina.density, 3.95);
  EXPECT_EQ(alumina.userDefinedDensity, 1);
  EXPECT_EQ(alumina.colourIndex, 1);
  EXPECT_EQ(alumina.lowerBound, 20.0);
  EXPECT_EQ(alumina.upperBound, 70.0);
  EXPECT_EQ(settings.regions.back()->elements.size(), 3u);  // Ca, C, O
  EXPECT_EQ(settings.regions.back()->upperBound, 1e10);

  ASSERT_EQ(
      BuildSample(settings, {{"", "Cu", 0, 100}, {"", "Au", 0, 100}}, GrainBoundary, true, 500.0),
      std::nullopt);
  EXPECT_EQ(settings.regions.size(), 2u);
  EXPECT_EQ(settings.sampleBottom, 500.0);
  // An unknown element: status 0 and the sample check's message.
  const auto problem = BuildSample(settings, {{"", "Xx", 0, 10}}, MultiLayer, true, 0.0);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(*problem, "Invalid element in region Xx ");
  EXPECT_EQ(settings.regions.front()->status, 0);
}

}  // namespace
