// For a given seed the results must not change when the code is made faster: every result of
// two fixed runs, with every collector on, is compared with a stored reference. Regenerate the
// reference (only for an intended change of the physics or of the order of random draws) with
//   QUOREL_UPDATE_REFERENCE=1 build/dev/bin/run_driver_tests --gtest_filter='Reproducibility*'
#include <gtest/gtest.h>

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
#include "simulation/DocumentCore.h"
#include "simulation/QuickRun.h"
#include "simulation/RunDriver.h"
#include "simulation/simul.h"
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
  const std::pair<const char*, const Distribution*> histograms[] = {
      {"maxDepth", s.maxDepthHistogram.get()},
      {"maxDepthBackscattered", s.maxDepthBackscatteredHistogram.get()},
      {"backscatteredEnergy", s.backscatteredEnergyHistogram.get()},
      {"transmittedEnergy", s.transmittedEnergyHistogram.get()},
      {"surfaceRadius", s.surfaceRadiusHistogram.get()},
      {"surfaceRadiusEnergy", s.surfaceRadiusEnergyHistogram.get()},
      {"backscatteredAngle", s.backscatteredAngleHistogram.get()},
      {"angleEnergy", s.angleEnergyHistogram.get()}};
  for (const auto& [name, h] : histograms) {
    out << "histogram " << name << ' ';
    if (h) {
      out << h->hitCount << ' ' << std::hex << Digest(h->values) << std::dec;
    } else {
      out << "none";
    }
    out << "\n";
  }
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
  DocumentCore document(std::move(first));
  ScriptedHost host;
  RunDriver driver(document, host);
  driver.Run();
  host.Drive(driver);
  std::string text;
  for (Simulation* s = document.First().next; s; s = s->next) text += Results(*s);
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
