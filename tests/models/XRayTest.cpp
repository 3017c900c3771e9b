#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "models/ElementTables.h"
#include "models/xray/EmissionPath.h"
#include "models/xray/IonisationCrossSections.h"
#include "models/xray/XRayCollector.h"
#include "models/xray/XRayLines.h"
#include "models/xray/XRays.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"

namespace {

using CrossSection = IonisationCrossSectionFunction;

TEST(IonisationCrossSections, ModelsAgreeOnCopperKAndVanishBelowTheEdge) {
  const struct {
    const char* name;
    CrossSection q;
  } models[] = {{"Pouchou", &Pouchou},
                {"BrownPowell", &BrownPowell},
                {"Casnati", &Casnati},
                {"Gryzinsky", &Gryzinsky},
                {"Jakoby", &Jakoby}};
  for (const auto& m : models) {
    EXPECT_EQ(m.q(29, 8.979f, 8.9f, "K****"), 0.0) << m.name;
  }
  // Copper K at 20 keV: about 220 barn measured; the absolute models agree within 25 %.
  // (Pouchou's form is a relative cross section: its scale is not that of a barn.)
  for (const auto& m : models) {
    if (m.q == &Pouchou) continue;
    EXPECT_NEAR(m.q(29, 8.979f, 20.0f, "K****"), 220.0, 55.0) << m.name;
  }

  // Gryzinsky at U = 2 and Pouchou's L-shell constants (m = 0.82, d = 4.674).
  const float ec = 2.0f;
  EXPECT_NEAR(Gryzinsky(29, ec, 4.0f, "K****"),
              6.51e4 / (ec * ec) * 0.5 * (1.0 / 3.0) * (1 + 2.0 / 3.0 * 0.75 * std::log(3.7)),
              1e-9 * 6.51e4);
  EXPECT_NEAR(Pouchou(47, ec, 4.0f, "LIII*"),
              65144 * 4.674 * std::log(2.0) / (std::pow(2.0, 0.82) * ec * ec), 1e-6);
  const double mK = 0.86 + 0.12 * std::exp(-(6 / 5.0) * (6 / 5.0));
  EXPECT_NEAR(Pouchou(6, ec, 4.0f, "K****"),
              65144 * 3.8 * mK * std::log(2.0) / (std::pow(2.0, mK) * ec * ec), 1e-6);
  EXPECT_NEAR(BrownPowell(29, ec, 4.0f, "MV***"), 65144 * (0.44 + 0.058) * std::log(2.0) / 8, 1e-6);
}

// A whole series' production must be Casnati's cross section times the length, to the last bit:
// energies just above the edge (log's polynomial near 1), far above it and below it (no
// ionisation), at many edges.
TEST(IonisationCrossSections, CasnatiSeriesProductionIsCasnatis) {
  const float edges[] = {8.979f, 0.933f, 0.075f, 80.725f, 1.8389f, 11.9187f, 0.2838f};
  std::uint32_t state = 12345;
  const auto unit = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * 0x1p-24f;
  };
  long mismatches = 0;

  // Series at one edge of every length up to a few groups of four, twenty times over; a third
  // of the flights are given the length that puts the formula's product within a few double
  // rounding units of a midpoint between two floats, where a shorter route to the cross section
  // could round the other way.
  for (int round = 0; round < 20; ++round) {
    for (const float edge : edges) {
      for (std::size_t count = 0; count < 23; ++count) {
        std::vector<float> energy(count);
        std::vector<double> length(count);
        for (std::size_t j = 0; j < count; ++j) {
          const float u = unit();
          energy[j] = j % 5 == 0 ? edge * (0.9f + 0.2f * u) : edge + (30.0f - edge) * u;
          length[j] = 0.1 + 40.0 * unit();
          const double q = Casnati(29, edge, energy[j], "K****");
          if (j % 3 == 1 && q > 0) {
            const float f = static_cast<float>(q * length[j]);
            const double midpoint =
                (static_cast<double>(f) + std::nextafter(f, j % 2 ? 0.0f : HUGE_VALF)) / 2;
            length[j] = midpoint / q;
          }
        }
        std::vector<float> production(count);
        CasnatiProduction(edge, energy.data(), length.data(), count, production.data());
        for (std::size_t j = 0; j < count; ++j) {
          const auto one = static_cast<float>(Casnati(29, edge, energy[j], "K****") * length[j]);
          mismatches += std::memcmp(&production[j], &one, sizeof one) != 0;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FluorescenceYield, ShellsAndTheirExceptions) {
  const struct {
    int z;
    const char* shell;
    double yield;
    double tolerance;
  } cases[] = {{3, "K", 1.06e-4, 0},      {4, "K", 4.5e-4, 0},      {2, "K", 0, 0},
               {29, "K****", 0.44, 0.01}, {13, "K", 0.036, 0.004},  {11, "LIII*", 0, 0},
               {79, "LIII*", 0.32f, 0},   {79, "LII**", 0.334f, 0}, {79, "LI***", 0.107f, 0},
               {12, "LIII*", 0.0012f, 0}, {79, "X", 0, 0},          {79, "MV***", 0.0087, 0.0003}};
  for (const auto& c : cases) {
    EXPECT_NEAR(FluorescenceYield(c.z, c.shell), c.yield, c.tolerance) << c.z << ' ' << c.shell;
  }
}

TEST(LineWeights, KAndLLinesByAtomicNumber) {
  EXPECT_EQ(KLineWeights(9).sum, 100.0);
  const KWeights neon = KLineWeights(10);
  EXPECT_NEAR(neon.w[1], 49.72 + 0.4127 + 0.0175 + 0.009512, 1e-9);
  EXPECT_EQ(neon.w[2], 0.0);
  EXPECT_NEAR(KLineWeights(29).w[2], 1.86 * std::log(29.0) + 14.74, 1e-9);
  EXPECT_EQ(KLineWeights(30).w[3], 0.0);
  EXPECT_NEAR(KLineWeights(31).w[3], 15.68 * std::log(31.0) - 53.85, 1e-9);
  const KWeights gold = KLineWeights(79);
  EXPECT_DOUBLE_EQ(gold.sum, gold.w[0] + gold.w[1] + gold.w[2] + gold.w[3]);

  EXPECT_EQ(LLineWeights(25), (std::array<double, 4>{1, 0, 0, 0}));
  const std::array<double, 4> yttrium = LLineWeights(39);
  EXPECT_NEAR(yttrium[1], 53 / 163.0, 1e-12);
  EXPECT_NEAR(yttrium[3], 10 / 163.0, 1e-12);
  for (int z : {30, 45, 79}) {
    const std::array<double, 4> f = LLineWeights(z);
    EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 1.0, 1e-12) << z;
  }
}

TEST(DetectorEfficiency, WindowCrystalAndTheRangeBetween) {
  EXPECT_EQ(DetectorEfficiency(0.0f), 0.0f);
  EXPECT_EQ(DetectorEfficiency(0.03f), 0.0f);
  EXPECT_EQ(DetectorEfficiency(7.0f), 1.0f);
  EXPECT_EQ(DetectorEfficiency(15.0f), 1.0f);
  // The window passes most of Al Kα and much less of C Kα; the crystal stops most of 20 keV.
  EXPECT_GT(DetectorEfficiency(1.4866f), 0.9f);
  EXPECT_LT(DetectorEfficiency(0.277f), 0.5f);
  EXPECT_GT(DetectorEfficiency(0.277f), 0.05f);
  EXPECT_NEAR(DetectorEfficiency(20.0f), 0.95, 0.01);
  EXPECT_LT(DetectorEfficiency(40.0f), DetectorEfficiency(20.0f));
}

// One region of density 2 holding one element (weight fraction 0.5) with a K edge at 1 keV, an
// LIII edge of 0.1 keV (too low to count) and an MV edge at 0.5 keV; every cross section is 1
// barn and the element absorbs its own K line with μ/ρ = 1e4 cm²/g. Ten depth slices and rings
// of 10 nm.
class XRayCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    s.ionisationCrossSectionFn = [](int, float, float, const char*) { return 1.0; };
    s.xrayDepthDivisions = 10;
    s.xrayDepthStep = 10.0;
    s.takeOffAngle = 30.0;
    auto region = std::make_unique<Region>();
    region->density = 2.0;
    auto element = std::make_unique<Element_Info>();
    element->z = 26;
    element->atomicWeight = 55.85;
    element->weightFraction = 0.5;
    element->edgeEnergy = {1.0f, 0.1f, 0.5f};
    element->lineEnergy = {6.4f, 0.7f, 0.0f};
    element->AllocateXRayArrays(10);
    region->elements.push_back(std::move(element));
    s.regions.push_back(std::move(region));
    LayOut(s, {1000}, MultiLayer, true, 0);
    s.absorptionTable[25][25] = {1e4f, 1e4f, 1e4f};
  }
  Region& region() { return *s.regions.begin(); }
  Element_Info& element() { return *region().elements.begin(); }
  // c·μ/ρ·ρ·1e-7/sin(TOA) per nm of depth.
  double Attenuation() const {
    return 0.5 * 1e4 * 2.0 * 1e-7 / std::sin(30.0 * 0.017453292522222223);
  }

  void Flight(double x0, double z0, double e0, double x1, double z1, double e1) {
    Trajectory t;
    TrajectoryPoint a, b;
    a.x = x0;
    a.z = z0;
    a.energy = e0;
    a.stepLength = std::hypot(x1 - x0, z1 - z0);
    a.region = &region();
    b.x = x1;
    b.z = z1;
    b.energy = e1;
    b.region = &region();
    t.points = {a, b};
    AccumulateXRays(s, t);
  }
  Simulation s;
};

// A flight in a region that is not the Simulation's (a trajectory of another one) adds nothing,
// to no element of either.
TEST_F(XRayCollection, AFlightInAnotherSimulationsRegionAddsNothing) {
  Region elsewhere;
  elsewhere.density = 2.0;
  auto stranger = std::make_unique<Element_Info>(element());
  elsewhere.elements.push_back(std::move(stranger));
  Trajectory t;
  TrajectoryPoint a, b;
  a.energy = 20;
  a.stepLength = 25;
  a.region = b.region = &elsewhere;
  b.z = 25;
  b.energy = 19;
  t.points = {a, b};
  AccumulateXRays(s, t);
  for (const Element_Info* e : {&element(), &*elsewhere.elements.begin()}) {
    EXPECT_EQ(e->generatedIntensity[0], 0.0);
    EXPECT_EQ(std::accumulate(e->depthGenerated[0].begin(), e->depthGenerated[0].end(), 0.0), 0.0);
  }
}

TEST_F(XRayCollection, AVerticalFlightFillsTotalsAndSlicesButNoRing) {
  Flight(0, 0, 20, 0, 25, 19);
  const Element_Info& e = element();
  EXPECT_FLOAT_EQ(e.generatedIntensity[0], 25.0);  // Q·s·ρ·c = 1 · 25 · 2 · 0.5
  EXPECT_EQ(e.generatedIntensity[1], 0.0);         // an LIII edge of 0.15 keV or less
  EXPECT_FLOAT_EQ(e.generatedIntensity[2], 25.0);  // MV above 0.15 keV counts
  const double f = std::exp(-Attenuation() * 12.5);
  EXPECT_NEAR(e.emittedIntensity[0], 25.0 * f, 1e-4);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(e.lineIntensity[k], e.emittedIntensity[0]);
  EXPECT_EQ(e.lineIntensity[8], e.emittedIntensity[2]);
  EXPECT_NEAR(e.depthGenerated[0][0], 10.0, 1e-5);
  EXPECT_NEAR(e.depthGenerated[0][1], 10.0, 1e-5);
  EXPECT_NEAR(e.depthGenerated[0][2], 5.0, 1e-5);
  EXPECT_NEAR(e.depthEmitted[0][0], 10.0 * f, 1e-4);
  for (const auto& rings : {e.radialGenerated[0], e.radialEmitted[0]}) {
    EXPECT_EQ(std::accumulate(rings.begin(), rings.end(), 0.0), 0.0);
  }
}

TEST_F(XRayCollection, SlicesAndRingsSplitByLength) {
  // Level at z = 15 from r = 5 to 25: one slice; rings 5/20, 10/20, 5/20.
  Flight(5, 15, 20, 25, 15, 19);
  const Element_Info& e = element();
  EXPECT_NEAR(e.depthGenerated[0][1], 20.0, 1e-5);
  EXPECT_NEAR(e.radialGenerated[0][0], 5.0, 1e-4);
  EXPECT_NEAR(e.radialGenerated[0][1], 10.0, 1e-4);
  EXPECT_NEAR(e.radialGenerated[0][2], 5.0, 1e-4);
  // Towards the beam axis and out again: −15 … 15 crosses rings 1, 0, 0, 1.
  Flight(-15, 15, 20, 15, 15, 19);
  EXPECT_NEAR(e.radialGenerated[0][0], 5.0 + 20.0, 1e-4);
  EXPECT_NEAR(e.radialGenerated[0][1], 10.0 + 10.0, 1e-4);
  // Reaching beyond the last slice: everything in slice 9; far out, everything in ring 9.
  Flight(1000, 95, 20, 1000, 120, 19);
  EXPECT_NEAR(e.depthGenerated[0][9], 25.0, 1e-5);
  EXPECT_NEAR(e.radialGenerated[0][9], 0.0, 1e-9);  // vertical
  Flight(500, 5, 20, 800, 5, 19);
  EXPECT_NEAR(e.radialGenerated[0][9], 300.0, 1e-3);
}

TEST_F(XRayCollection, ACrossingTooCloseToTheLastCutIsNotTaken) {
  // The circle at 10 nm lies 0.0005 of the length after the start: not a new piece.
  Flight(9.995, 15, 20, 20.005, 15, 19);
  const Element_Info& e = element();
  EXPECT_EQ(e.radialGenerated[0][0], 0.0);
  EXPECT_NEAR(e.radialGenerated[0][1], 10.01 * 0.9995, 1e-3);
  EXPECT_NEAR(e.radialGenerated[0][2], 10.01 * 0.0005, 1e-3);
}

TEST_F(XRayCollection, OnlyThePartBelowTheSurfaceAndAboveZeroEnergyIonises) {
  // A backscattered electron's last flight, half below the surface: half its length ionises,
  // all of it in the top slice, at the energy of that half.
  s.ionisationCrossSectionFn = [](int, float, float energy, const char*) {
    return static_cast<double>(energy);
  };
  Flight(0, 10, 20, 0, -10, 18);
  const Element_Info& e = element();
  EXPECT_NEAR(e.generatedIntensity[0], 19.5 * 10.0, 1e-3);  // mean energy of the inside half
  EXPECT_NEAR(e.depthGenerated[0][0], 19.5 * 10.0, 1e-3);
  // Wholly above the surface: nothing.
  Flight(0, -1, 20, 0, -10, 18);
  EXPECT_NEAR(e.generatedIntensity[0], 195.0, 1e-3);
  // Energy running out half way (4 → −4 keV over 20 nm): 10 nm at a mean of 2 keV.
  Flight(0, 10, 4, 0, 30, -4);
  EXPECT_NEAR(e.generatedIntensity[0], 195.0 + 2.0 * 10.0, 1e-3);
  EXPECT_NEAR(e.depthGenerated[0][1], 2.0 * 10.0, 1e-3);  // from z = 10 to 20
}

// A long trajectory collected at once (its flights taken several at a time) adds exactly what
// its flights add one by one: on and above the surface, running out of energy, with a point
// that is not finite among them, and with first flights that ionise the M shell but not yet
// the K shell.
TEST_F(XRayCollection, ATrajectoryAddsWhatItsFlightsAddOneByOne) {
  s.ionisationCrossSectionFn = [](int, float, float energy, const char*) { return 0.1 * energy; };
  std::mt19937 random(5);
  std::uniform_real_distribution<double> lateral(-60.0, 60.0), depth(-15.0, 110.0);
  Trajectory t;
  for (int p = 0; p < 203; ++p) {
    TrajectoryPoint a;
    a.x = lateral(random);
    a.y = lateral(random);
    a.z = p % 17 == 3 ? 0.0 : depth(random);
    a.energy = p < 6 ? 0.8 : 20.0 - 0.1 * p;  // between the M and K edges, then down below zero
    a.region = &region();
    t.points.push_back(a);
  }
  t.points[101].x = std::numeric_limits<double>::infinity();
  for (std::size_t p = 0; p + 1 < t.points.size(); ++p) {
    TrajectoryPoint& a = t.points[p];
    const TrajectoryPoint& b = t.points[p + 1];
    a.stepLength = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                             (b.z - a.z) * (b.z - a.z));
  }
  const auto results = [this] {
    const Element_Info& e = element();
    std::vector<double> all(e.generatedIntensity.begin(), e.generatedIntensity.end());
    all.insert(all.end(), e.emittedIntensity.begin(), e.emittedIntensity.end());
    all.insert(all.end(), e.lineIntensity.begin(), e.lineIntensity.end());
    for (std::size_t j = 0; j < 3; ++j) {
      for (const auto* v :
           {&e.depthGenerated[j], &e.depthEmitted[j], &e.radialGenerated[j], &e.radialEmitted[j]}) {
        all.insert(all.end(), v->begin(), v->end());
      }
    }
    return all;
  };
  AccumulateXRays(s, t);
  const std::vector<double> atOnce = results();
  EXPECT_GT(element().emittedIntensity[0], 0.0);
  Element_Info& e = element();
  e.generatedIntensity = {};
  e.emittedIntensity = {};
  e.lineIntensity = {};
  e.AllocateXRayArrays(10);
  for (std::size_t j = 0; j < 3; ++j) {
    for (auto* v :
         {&e.depthGenerated[j], &e.depthEmitted[j], &e.radialGenerated[j], &e.radialEmitted[j]}) {
      std::fill(v->begin(), v->end(), 0.0);
    }
  }
  XRayCollector reused;  // its storage from the flights before must not change a sum
  for (std::size_t p = 0; p + 1 < t.points.size(); ++p) {
    Trajectory one;
    one.points = {t.points[p], t.points[p + 1]};
    reused.Accumulate(s, one);
  }
  const std::vector<double> oneByOne = results();
  ASSERT_EQ(atOnce.size(), oneByOne.size());
  for (std::size_t i = 0; i < atOnce.size(); ++i) EXPECT_EQ(atOnce[i], oneByOne[i]) << i;
}

TEST_F(XRayCollection, EmissionFactorPathsThroughLayersAndGrains) {
  // A second layer under the first: from z = 1500 in it, 500 nm in its own layer, then the
  // whole first layer (1000 nm) — the first absorbs its line half as strongly.
  auto lower = std::make_unique<Region>();
  lower->density = 4.0;
  lower->elements.push_back(std::make_unique<Element_Info>(element()));
  s.regions.push_back(std::move(lower));
  LayOut(s, {1000, 1000}, MultiLayer, true, 0);
  Region& second = *std::next(s.regions.begin());
  const double path = 1e-7 / std::sin(30.0 * 0.017453292522222223);
  EXPECT_NEAR(EmissionFactor(s, element(), 0, 0, 1500, second),
              std::exp(-(0.5e4 * 4 * 500 + 0.5e4 * 2 * 1000) * path), 1e-12);
  EXPECT_EQ(EmissionFactor(s, element(), 0, 0, 0, region()), 1.0);  // on the surface
  // Absorption table entry 0: no coefficient, the photon is taken as absorbed.
  s.absorptionTable[25][25][2] = 0.0f;
  EXPECT_EQ(EmissionFactor(s, element(), 2, 0, 10, region()), 0.0);

  // Grains: left −100 … 0, right 0 … 100. Detector at azimuth 0 (towards +x), 45° take-off:
  // from x = −30 at depth 50 the path runs 30 nm of depth in the left grain, 20 in the right.
  s.sampleKind = GrainBoundary;
  s.takeOffAngle = 45.0;
  s.absorptionTable[25][25] = {1e4f, 1e4f, 1e4f};
  Region& left = region();
  left.lowerBound = -100;
  left.upperBound = 0;
  second.lowerBound = 0;
  second.upperBound = 100;
  const double path45 = 1e-7 / std::sin(45.0 * 0.017453292522222223);
  const double tan45 = std::tan(45.0 * 3.141592654 / 180.0);
  EXPECT_NEAR(EmissionFactor(s, element(), 0, -30, 50, left),
              std::exp(-(0.5e4 * 2 * 30 * tan45 + 0.5e4 * 4 * (50 - 30 * tan45)) * path45), 1e-9);
  // At azimuth 90° the photon leaves along the boundary: only its own grain absorbs.
  s.detectorAzimuth = 90.0f;
  EXPECT_NEAR(EmissionFactor(s, element(), 0, -30, 50, left), std::exp(-0.5e4 * 2 * 50 * path45),
              1e-12);
}

TEST_F(XRayCollection, NormalisationAndRecomputedEmission) {
  NormaliseXRays(s);  // no electron yet: nothing changes, nothing divides by zero
  Flight(0, 0, 20, 0, 25, 19);
  Element_Info& e = element();
  const double generated = e.generatedIntensity[0];
  const double slice = e.depthGenerated[0][0];
  s.electronsSimulated = s.electronCount = 4;
  s.beamEnergy = 20.0;
  NormaliseXRays(s);
  // φ(ρz): per Q(E₀)·N·Δ; rings per area and electron; totals by the line factor.
  EXPECT_NEAR(e.depthGenerated[0][0], slice / (1.0 * 4 * 10), 1e-9);
  EXPECT_NEAR(e.generatedIntensity[0], generated * LineFactor(e, "K****") * 1e-7 / 4,
              1e-12 * generated);
  EXPECT_GT(LineFactor(e, "K****"), 0.0);

  // Each K line carries its share of the shell's emitted total.
  const std::array<double, 9> shares = LineShares(e);
  double kShares = 0.0;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(e.lineIntensity[k], shares[k] * e.emittedIntensity[0],
                1e-12 * e.emittedIntensity[0]);
    kShares += shares[k];
  }
  EXPECT_GT(shares[1], 0.0);
  EXPECT_LT(shares[1], shares[0]);  // Kα2 weaker than Kα1

  // New detector angle: the emitted depth distribution again from the generated one, each
  // slice emitting from its middle; the total weighted by where the photons were generated;
  // the lines keep their shares (they do not each become the whole shell).
  s.takeOffAngle = 60.0;
  RecomputeEmission(s);
  double generatedSum = 0.0, emittedSum = 0.0;
  for (std::size_t i = 0; i < e.depthGenerated[0].size(); ++i) {
    const double f = EmissionFactor(s, e, 0, 0, (i + 0.5) * 10.0, region());
    EXPECT_NEAR(e.depthEmitted[0][i], f * e.depthGenerated[0][i], 1e-15);
    generatedSum += e.depthGenerated[0][i];
    emittedSum += e.depthEmitted[0][i];
  }
  EXPECT_NEAR(e.emittedIntensity[0], emittedSum / generatedSum * e.generatedIntensity[0],
              1e-12 * e.generatedIntensity[0]);
  EXPECT_GT(e.emittedIntensity[0], 0.0);
  EXPECT_LT(e.emittedIntensity[0], e.generatedIntensity[0]);
  const double kLines =
      e.lineIntensity[0] + e.lineIntensity[1] + e.lineIntensity[2] + e.lineIntensity[3];
  EXPECT_NEAR(kLines, kShares * e.emittedIntensity[0], 1e-12 * e.emittedIntensity[0]);
}

TEST_F(XRayCollection, RingsOfAStoppedPointArePerElectronSimulated) {
  Flight(0, 0, 20, 5, 25, 19);  // inside the first ring (10 nm)
  Element_Info& e = element();
  const double ring = e.radialGenerated[0][0];
  ASSERT_GT(ring, 0.0);
  s.electronCount = 4;
  s.electronsSimulated = 2;  // stopped halfway
  s.beamEnergy = 20.0;
  NormaliseXRays(s);
  EXPECT_NEAR(e.radialGenerated[0][0], ring / (3.1415926539 * 10 * 10 * 2), 1e-12 * ring);
}

TEST_F(XRayCollection, MagnesiumHasNoKLineAndSoNoKTotal) {
  Element_Info& e = element();
  e.z = 12;
  e.atomicWeight = 24.305;
  e.lineEnergy = {0.0f, 0.0f, 0.0f};
  s.absorptionTable[11][11] = {1e4f, 1e4f, 1e4f};
  Flight(0, 0, 20, 0, 25, 19);
  EXPECT_GT(e.generatedIntensity[0], 0.0);
  s.electronsSimulated = s.electronCount = 1;
  s.beamEnergy = 20.0;
  NormaliseXRays(s);
  EXPECT_EQ(LineFactor(e, "K****"), 0.0);
  EXPECT_EQ(e.generatedIntensity[0], 0.0);
  EXPECT_EQ(e.emittedIntensity[0], 0.0);
}

}  // namespace
