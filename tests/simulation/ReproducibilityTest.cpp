// For a given seed the results must not change when the code is made faster: every result of
// two fixed runs, with every collector on, is compared with a stored reference. Regenerate the
// reference (only for an intended change of the physics or of the order of random draws) with
//   QUOREL_UPDATE_REFERENCE=1 build/dev/bin/run_driver_tests --gtest_filter='Reproducibility*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "results/Distribution.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunDriver.h"
#include "simulation/tracking/LaneTracking.h"
#include "support/ScriptedHost.h"

namespace {

// FNV-1a over the bit patterns of the values: any change of any bit shows.
std::uint64_t Digest(const std::vector<double>& values) {
  std::uint64_t h = 1469598103934665603ull;
  for (double v : values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      h ^= (bits >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::string Exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Every result of a finished point, as text.
std::string Results(const Simulation& s) {
  std::ostringstream out;
  out << "electrons " << s.electronsSimulated << "\n";
  out << "backscatter " << Exact(s.backscatterCoefficient) << "\n";
  out << "sensor " << Exact(s.sensorBackscatterCoefficient) << "\n";
  out << "extents " << Exact(s.minX) << ' ' << Exact(s.maxX) << ' ' << Exact(s.maxZ) << "\n";
  out << "maxCollisions " << Exact(s.maxCollisions) << "\n";
  s.ForEachHistogram([&](HistogramSlot slot, const std::unique_ptr<Distribution>& h) {
    out << "histogram " << PointResults::SlotName(slot) << ' ';
    if (h) {
      out << h->hitCount << ' ' << std::hex << Digest(h->values) << std::dec;
    } else {
      out << "none";
    }
    out << "\n";
  });
  out << "collisionCounts " << std::hex << Digest(s.collisionCounts) << std::dec << "\n";
  out << "deposition " << Exact(s.MaxEnergyDensity) << ' ' << std::hex << Digest(s.EnergyGrid)
      << std::dec << "\n";
  for (const Region& region : s.regions) {
    for (const Element_Info& e : region.elements) {
      out << "xray " << e.symbol.data();
      for (double v : e.generatedIntensity) out << ' ' << Exact(v);
      for (double v : e.emittedIntensity) out << ' ' << Exact(v);
      std::vector<double> arrays;
      for (const auto* group :
           {&e.depthGenerated, &e.depthEmitted, &e.radialGenerated, &e.radialEmitted}) {
        for (const std::vector<double>& a : *group) arrays.insert(arrays.end(), a.begin(), a.end());
      }
      out << ' ' << std::hex << Digest(arrays) << std::dec << "\n";
    }
  }
  std::vector<double> kept;
  for (const Trajectory& t : s.trajectories) {
    for (const TrajectoryPoint& p : t.points) kept.insert(kept.end(), {p.x, p.y, p.z, p.energy});
  }
  out << "trajectories " << s.trajectories.size() << ' ' << std::hex << Digest(kept) << std::dec
      << "\n";
  return out.str();
}

// The whole series of a document whose first Simulation holds the settings.
std::unique_ptr<DocumentCore> RunToTheEnd(std::unique_ptr<Simulation> first, int threads,
                                          int lanes = 0, std::uint32_t laneSeed = 1) {
  auto document = std::make_unique<DocumentCore>(std::move(first));
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.threads = threads;
  driver.lanes = lanes;
  driver.laneSeed = laneSeed;
  driver.Run();
  host.Drive(driver);
  return document;
}

std::string RunCase(const std::vector<SampleLayer>& layers, double energy, int electrons) {
  QuickRunSettings settings;
  settings.seed = 29;
  auto first = BuildLayeredSimulation(layers, settings);
  Simulation& f = *first;
  f.electronCount = electrons;
  f.startEnergy = energy;
  f.generateXRay = 1;
  f.deposEnabled = 1;
  f.dncrEnabled = 1;
  f.useSensor = 1;
  f.AllocateSensorMatrix();
  for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) f.sensorMatrix[i] = 1.0;
  for (DistributionSettings& d : f.distributionSettings) d.enabled = 1;
  const auto document = RunToTheEnd(std::move(first), 1);
  std::string text;
  for (Simulation* s = document->First().next; s; s = s->next) text += Results(*s);
  return text;
}

TEST(Reproducibility, ResultsForAGivenSeedStayBitForBit) {
  const struct {
    const char* name;
    std::vector<SampleLayer> layers;
    double energy;
    int electrons;
  } cases[] = {{"copper-20keV", {{"Copper", "Cu", 0, 1000}}, 20.0, 300},
               {"gold-silicon-copper-15keV",
                {{"Gold", "Au", 0, 50}, {"Silicon", "Si", 0, 200}, {"Copper", "Cu", 0, 1000}},
                15.0,
                300}};
  const bool update = std::getenv("QUOREL_UPDATE_REFERENCE") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string results = RunCase(c.layers, c.energy, c.electrons);
    const std::string path = std::string(QUOREL_REFERENCE_DIR) + "/" + c.name + ".txt";
    if (update) {
      std::ofstream(path) << results;
      continue;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no reference " << path;
    const std::string reference{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    EXPECT_EQ(results, reference);
  }
}

}  // namespace

namespace {

struct PointSummary {
  int electrons = 0;
  double backscatter = 0.0;
  double xray = 0.0;  ///< generated total (all shells) of the sample's first element
  int depthHits = 0;  ///< electrons binned in the two maximum-depth histograms
  std::size_t kept = 0;
  double deposited = 0.0;
};

PointSummary RunThreaded(const std::vector<SampleLayer>& layers, double energy, int electrons,
                         int seed, int threads) {
  QuickRunSettings settings;
  settings.seed = seed;
  settings.totalCrossSectionModel = settings.partialCrossSectionModel = 3;
  auto first = BuildLayeredSimulation(layers, settings);
  first->electronCount = electrons;
  first->startEnergy = energy;
  first->generateXRay = 1;
  first->deposEnabled = 1;
  first->deposDivisions = {10, 10, 10};
  const auto document = RunToTheEnd(std::move(first), threads);
  const Simulation& s = *document->First().next;
  PointSummary p;
  p.electrons = s.electronsSimulated;
  p.backscatter = s.backscatterCoefficient;
  const Element_Info& e = *s.regions.begin()->elements.begin();
  p.xray = e.generatedIntensity[0] + e.generatedIntensity[1] + e.generatedIntensity[2];
  for (const Distribution* h :
       {s.maxDepthHistogram.get(), s.maxDepthBackscatteredHistogram.get()}) {
    if (h) p.depthHits += h->hitCount;
  }
  p.kept = s.trajectories.size();
  for (double v : s.EnergyGrid) p.deposited += v;
  return p;
}

// Threaded runs against sequential ones: every electron counted once, and the backscattering
// coefficient and X-ray total within three standard errors (binomial for the coefficient; for
// the X-rays the spread of four sequential runs with other seeds).
TEST(ThreadedRun, AgreesWithTheSequentialRunWithinThreeStandardErrors) {
  const struct {
    const char* name;
    std::vector<SampleLayer> layers;
    double energy;
    int threads;
  } cases[] = {
      {"copper-10keV", {{"Copper", "Cu", 0, 1000}}, 10.0, 2},
      {"gold-20keV", {{"Gold", "Au", 0, 1000}}, 20.0, 3},
      {"gold-on-silicon-10keV", {{"Gold", "Au", 0, 30}, {"Silicon", "Si", 0, 1000}}, 10.0, 2}};
  const int n = 800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PointSummary sequential = RunThreaded(c.layers, c.energy, n, 3, 1);
    const PointSummary threaded = RunThreaded(c.layers, c.energy, n, 3, c.threads);
    EXPECT_EQ(threaded.electrons, n);
    // Depths beyond the histogram range are not binned: nearly every electron is.
    EXPECT_LE(threaded.depthHits, n);
    EXPECT_GT(threaded.depthHits, 0.95 * n);
    EXPECT_EQ(threaded.kept, sequential.kept);
    const double eta = sequential.backscatter;
    const double etaError = std::sqrt(2 * eta * (1 - eta) / n);
    EXPECT_NEAR(threaded.backscatter, eta, 3 * etaError);

    std::vector<double> others;
    for (int seed : {11, 12, 13, 14})
      others.push_back(RunThreaded(c.layers, c.energy, n, seed, 1).xray);
    double mean = 0, variance = 0;
    for (double v : others) mean += v / others.size();
    for (double v : others) variance += (v - mean) * (v - mean) / (others.size() - 1);
    EXPECT_GT(sequential.xray, 0.0);
    EXPECT_NEAR(threaded.xray, sequential.xray, 3 * std::sqrt(2 * variance));
    EXPECT_NEAR(threaded.deposited, sequential.deposited, 0.05 * sequential.deposited);
  }
}

// Runs with lanes against sequential ones, with the default models (whose collisions the lanes
// work out together): each point's backscattering and transmission coefficients within three
// standard errors of their difference; and, each electron drawing from its own stream, the same
// electrons whatever the number of threads.
struct LaneCase {
  const char* name;
  std::vector<SampleLayer> layers;
  double energy;
  bool substrate = true;
  double tilt = 0.0;
  bool grains = false;
};

std::unique_ptr<DocumentCore> RunLaneCase(const LaneCase& c, int electrons, int seed, int lanes,
                                          int threads) {
  QuickRunSettings settings;
  settings.seed = seed;
  settings.substrate = c.substrate;
  settings.tiltDegrees = c.tilt;
  auto first = BuildLayeredSimulation(c.layers, settings);
  Simulation& f = *first;
  if (c.grains) {  // a line scan across the boundary of two grains 400 nm thick
    EXPECT_EQ(BuildSample(f, c.layers, GrainBoundary, true, 400.0), std::nullopt);
    f.lineScan = 1;
    f.scanFrom = -40;
    f.scanTo = 40;
    f.scanStep = 40;
    f.conservePointData = 1;
  }
  f.electronCount = electrons;
  f.startEnergy = c.energy;
  f.generateXRay = 0;
  f.deposEnabled = 0;
  return RunToTheEnd(std::move(first), threads, lanes, static_cast<std::uint32_t>(seed));
}

TEST(LaneRun, AgreesWithTheSequentialRunWithinThreeStandardErrors) {
  const LaneCase cases[] = {
      {"carbon-5keV", {{"Carbon", "C", 0, 1000}}, 5.0},
      {"gold-25keV", {{"Gold", "Au", 0, 1000}}, 25.0},
      {"gold-40nm-on-silicon-15keV", {{"Gold", "Au", 0, 40}, {"Silicon", "Si", 0, 1000}}, 15.0},
      {"free-copper-film-200nm-20keV", {{"Copper", "Cu", 0, 200}}, 20.0, false},
      {"copper-tilted-50deg-15keV", {{"Copper", "Cu", 0, 1000}}, 15.0, true, 50.0},
      {"copper-by-gold-grains-scan-20keV",
       {{"Copper", "Cu", 0, 100}, {"Gold", "Au", 0, 100}},
       20.0,
       true,
       0.0,
       true},
  };
  const int n = 1500;
  for (const LaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sequential = RunLaneCase(c, n, 7, 0, 1);
    const auto lanes = RunLaneCase(c, n, 7, kLaneWidth, 1);
    const auto lanesOnTwo = RunLaneCase(c, n, 7, kLaneWidth, 2);
    const Simulation* a = sequential->First().next;
    const Simulation* b = lanes->First().next;
    const Simulation* b2 = lanesOnTwo->First().next;
    int points = 0;
    for (; a && b && b2; a = a->next, b = b->next, b2 = b2->next, ++points) {
      SCOPED_TRACE(b->beamX);
      ASSERT_EQ(b->electronsSimulated, n);
      for (const auto& [name, x, y] :
           {std::tuple{"backscattering", a->backscatteredCount, b->backscatteredCount},
            std::tuple{"transmission", a->transmittedCount, b->transmittedCount}}) {
        SCOPED_TRACE(name);
        const double pooled = (x + y) / (2.0 * n);
        EXPECT_NEAR(x / n, y / n, 3 * std::sqrt(2 * pooled * (1 - pooled) / n) + 1e-12);
      }
      EXPECT_EQ(b2->backscatteredCount, b->backscatteredCount);
      EXPECT_EQ(b2->transmittedCount, b->transmittedCount);
    }
    EXPECT_EQ(points, c.grains ? 3 : 1);
    EXPECT_FALSE(a || b || b2);
  }
}

// A run in lanes on one thread repeats bit for bit for its seed, whatever the sizes of its ticks
// (which follow the machine's speed): every result, the sums over the electrons too.
TEST(LaneRun, RepeatsBitForBitWhateverTheTicks) {
  std::vector<std::string> results;
  for (int milliseconds : {50, 300, 1000}) {
    QuickRunSettings settings;
    settings.seed = 4;
    auto first =
        BuildLayeredSimulation({{"Gold", "Au", 0, 30}, {"Copper", "Cu", 0, 1000}}, settings);
    first->electronCount = 900;
    first->startEnergy = 15.0;
    first->generateXRay = 1;
    first->deposEnabled = 1;
    first->deposDivisions = {10, 10, 10};
    DocumentCore document(std::move(first));
    ScriptedHost host;
    host.millisecondsPerReading = milliseconds;  // ticks that grow, stay or shrink
    RunDriver driver(document, host, host);
    driver.lanes = kLaneWidth;
    driver.laneSeed = 4;
    driver.Run();
    host.Drive(driver);
    results.push_back(Results(*document.First().next));
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

// χ² of two runs' histograms of counts: the bins where either has counts.
double ChiSquare(const Distribution& a, const Distribution& b, int* bins) {
  double chi = 0.0;
  *bins = 0;
  for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
    const double sum = a.values[i] + b.values[i];
    if (sum <= 0) continue;
    chi += (a.values[i] - b.values[i]) * (a.values[i] - b.values[i]) / sum;
    ++*bins;
  }
  return chi;
}

// The distributions of a run with lanes against the sequential run's, at fixed seeds: the
// backscattered electrons' energies and the maximum depths by a χ² test of their counts, and φ(ρz)
// of Cu K slice by slice against the spread of independent runs of each mode (a χ² far beyond its
// bins' number fails either).
TEST(LaneRun, DistributionsAndPhiRhoZAgreeWithTheSequentialRun) {
  const auto run = [](int seed, int lanes, int electrons) {
    QuickRunSettings settings;
    settings.seed = seed;
    auto first = BuildLayeredSimulation({{"Copper", "Cu", 0, 0}}, settings);
    first->electronCount = electrons;
    first->startEnergy = 15.0;
    first->deposEnabled = 0;
    first->generateXRay = 1;
    first->xrayDepthDivisions = 40;
    for (DistributionSettings& d : first->distributionSettings) d.enabled = 1;
    return RunToTheEnd(std::move(first), 1, lanes, static_cast<std::uint32_t>(seed));
  };
  const auto sequential = run(5, 0, 3000);
  const auto lanes = run(5, kLaneWidth, 3000);
  const Simulation& a = *sequential->First().next;
  const Simulation& b = *lanes->First().next;
  for (const auto& [name, x, y] :
       {std::tuple{"backscattered energies", a.backscatteredEnergyHistogram.get(),
                   b.backscatteredEnergyHistogram.get()},
        std::tuple{"maximum depths", a.maxDepthHistogram.get(), b.maxDepthHistogram.get()}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(x && y);
    int bins = 0;
    const double chi = ChiSquare(*x, *y, &bins);
    ASSERT_GT(bins, 10);
    EXPECT_LT(chi, bins + 5 * std::sqrt(2.0 * bins)) << bins << " bins";
  }

  // φ(ρz): means and standard errors over six runs of each mode.
  const auto spread = [&](int lanesOn) {
    std::vector<std::vector<double>> runs;
    for (int seed = 21; seed < 27; ++seed) {
      const auto document = run(seed, lanesOn, 500);
      runs.push_back(document->First().next->regions.begin()->elements.begin()->depthGenerated[0]);
    }
    std::vector<double> mean(runs[0].size()), error(runs[0].size());
    for (std::size_t i = 0; i < mean.size(); ++i) {
      for (const auto& r : runs) mean[i] += r[i] / runs.size();
      double variance = 0.0;
      for (const auto& r : runs) variance += (r[i] - mean[i]) * (r[i] - mean[i]);
      error[i] = variance / (runs.size() - 1) / runs.size();
    }
    return std::pair{mean, error};
  };
  const auto [sequentialMean, sequentialError] = spread(0);
  const auto [laneMean, laneError] = spread(kLaneWidth);
  double chi = 0.0;
  int slices = 0;
  for (std::size_t i = 0; i < sequentialMean.size(); ++i) {
    const double variance = sequentialError[i] + laneError[i];
    if (variance <= 0) continue;
    chi += (sequentialMean[i] - laneMean[i]) * (sequentialMean[i] - laneMean[i]) / variance;
    ++slices;
  }
  ASSERT_GT(slices, 10);
  // With variances from six runs each term is heavier-tailed than a unit χ².
  EXPECT_LT(chi, 2 * slices + 5 * std::sqrt(2.0 * slices)) << slices << " slices";
  std::printf("lanes against sequential: phi(rho z) chi-square %.1f over %d slices\n", chi, slices);
}

}  // namespace
