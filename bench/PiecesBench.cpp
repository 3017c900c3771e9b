// The hot pieces one by one: each elastic model's total cross section and angle draw, the
// direction update, both generators, the inline exp, log and pow, one Track of a 20 keV electron in
// copper and in gold with the default models, and each collector on one finished trajectory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "models/DirectionCosines.h"
#include "models/FastMath.h"
#include "models/Random.h"
#include "models/absorption/MassAbsorption.h"
#include "models/elastic/ElasticModels.h"
#include "models/xray/IonisationCrossSections.h"
#include "models/xray/XRayCollector.h"
#include "results/Deposition.h"
#include "results/Detector.h"
#include "results/Histograms.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/tracking/Tracking.h"

namespace {

// Bulk copper (or gold) at 20 keV with the default models, its tables loaded.
std::unique_ptr<Simulation> Bulk(const char* formula) {
  QuickRunSettings settings;
  settings.seed = 3;
  auto s = BuildLayeredSimulation({{"Bulk", formula, 0.0, 0.0}}, settings);
  s->beamEnergy = 20.0;
  s->beamRadius = 10.0;
  return s;
}

// Energies spread over a trajectory's range, so that every table bracket is visited.
const std::vector<double>& Energies() {
  static const std::vector<double> energies = [] {
    std::vector<double> e;
    for (int i = 0; i < 64; ++i) e.push_back(0.06 + 19.9 * i / 63.0);
    return e;
  }();
  return energies;
}

// One hook (a total cross section or an angle draw) over the spread of energies.
template <class Hook>
void Elastic(benchmark::State& state, Hook hook) {
  auto s = Bulk("Cu");
  const Region& region = *s->regions.begin();
  const Element_Info& element = *region.elements.begin();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(hook(region, element, Energies()[i++ & 63]));
}
void ElasticTotal(benchmark::State& state, TotalCrossSectionFunction total) {
  Elastic(state, total);
}
void ElasticAngle(benchmark::State& state, ScatteringAngleFunction angle) {
  RandomStream stream;
  const RandomDraw random{stream, &PressRandom};
  Elastic(state,
          [&](const Region& r, const Element_Info& e, double E) { return angle(random, r, e, E); });
}
BENCHMARK_CAPTURE(ElasticTotal, MottInterpolation, &MottInterpolationTotal);
BENCHMARK_CAPTURE(ElasticTotal, MottVarnetLisske, &MottVarnetLisskeTotal);
BENCHMARK_CAPTURE(ElasticTotal, MottBrowning, &MottBrowningTotal);
BENCHMARK_CAPTURE(ElasticTotal, RutherfordMurata, &RutherfordMurataTotal);
BENCHMARK_CAPTURE(ElasticAngle, MottInterpolation, &MottInterpolationAngle);
BENCHMARK_CAPTURE(ElasticAngle, MottVarnetLisske, &MottVarnetLisskeAngle);
BENCHMARK_CAPTURE(ElasticAngle, MottBrowning, &MottBrowningAngle);
BENCHMARK_CAPTURE(ElasticAngle, RutherfordMurata, &RutherfordMurataAngle);

void BM_RotateDirection(benchmark::State& state) {
  double direction[3] = {0.3, 0.4, std::sqrt(1 - 0.25)};
  double theta = 0.1;
  for (auto _ : state) {
    double out[3];
    VarnetDirection(out, direction[0], direction[1], direction[2], theta, 2.0);
    direction[0] = out[0];
    direction[1] = out[1];
    direction[2] = out[2];
    theta = theta < 3 ? theta + 0.01 : 0.1;
  }
  benchmark::DoNotOptimize(direction);
}
BENCHMARK(BM_RotateDirection);

void Generator(benchmark::State& state, double (*random)(RandomStream&)) {
  RandomStream stream;
  for (auto _ : state) benchmark::DoNotOptimize(random(stream));
}
BENCHMARK_CAPTURE(Generator, Press, &PressRandom);
BENCHMARK_CAPTURE(Generator, MersenneTwister, &MersenneTwisterRandom);

// The inline exp, log and pow against the C library's, on arguments like the tracking loop's
// (a chain, so that each call waits for the one before, as in a collision).
template <double (*F)(double)>
void OneArgument(benchmark::State& state) {
  double x = 0.37;
  for (auto _ : state) {
    const double y = F(x);
    x = 0.25 + 0.5 * (y - std::floor(y));
    benchmark::DoNotOptimize(x);
  }
}
double LibmExp(double x) {
  return std::exp(x);
}
double LibmLog(double x) {
  return std::log(x);
}
double LibmPow(double x) {
  return std::pow(x + 1, 1.5);
}
double InlinePow(double x) {
  return FastPow(x + 1, 1.5);
}
// sin and cos of one argument (6x: the direct, the π/2 − x and the reduced paths).
double LibmSinCos(double x) {
  return std::sin(6 * x) + std::cos(6 * x);
}
double InlineSinCos(double x) {
  double s, c;
  FastSinCos(6 * x, s, c);
  return s + c;
}
BENCHMARK(OneArgument<LibmExp>)->Name("Math/exp/libm");
BENCHMARK(OneArgument<FastExp>)->Name("Math/exp/inline");
BENCHMARK(OneArgument<LibmLog>)->Name("Math/log/libm");
BENCHMARK(OneArgument<FastLog>)->Name("Math/log/inline");
BENCHMARK(OneArgument<LibmPow>)->Name("Math/pow/libm");
BENCHMARK(OneArgument<InlinePow>)->Name("Math/pow/inline");
BENCHMARK(OneArgument<LibmSinCos>)->Name("Math/sincos/libm");
BENCHMARK(OneArgument<InlineSinCos>)->Name("Math/sincos/inline");

// Casnati's cross section of Cu K and L at energies spread over a trajectory's, one shell at a
// time by the formula (items: shells).
void CasnatiShells(benchmark::State& state) {
  float edges[64], energies[64];
  for (int i = 0; i < 64; ++i) {
    edges[i] = i % 2 ? 0.933f : 8.979f;
    energies[i] = 9.0f + 11.0f * static_cast<float>(i) / 64;
  }
  double sum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) sum += Casnati(29, edges[i], energies[i], "");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(CasnatiShells);

// What a series of 64 Cu K ionisations generates (cross section times length, in single
// precision), as the X-ray collector takes it (items: ionisations).
void CasnatiSeriesProduction(benchmark::State& state) {
  float energies[64], production[64];
  double lengths[64];
  for (int i = 0; i < 64; ++i) {
    energies[i] = 9.0f + 11.0f * static_cast<float>(i) / 64;
    lengths[i] = 1.0 + 0.25 * i;
  }
  for (auto _ : state) {
    CasnatiProduction(8.979f, energies, lengths, 64, production);
    benchmark::DoNotOptimize(production);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(CasnatiSeriesProduction);

void TrackOne(benchmark::State& state, const char* formula) {
  auto s = Bulk(formula);
  Trajectory trajectory;
  RandomStream random;
  std::int64_t collisions = 0;
  for (auto _ : state) {
    SimulateElectron(*s, trajectory, random);
    collisions += trajectory.collisionCount;
  }
  state.counters["collisions/s"] =
      benchmark::Counter(static_cast<double>(collisions), benchmark::Counter::kIsRate);
  state.counters["collisions/electron"] =
      static_cast<double>(collisions) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(TrackOne, Cu20keV, "Cu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TrackOne, Au20keV, "Au")->Unit(benchmark::kMicrosecond);

// A point ready for collecting (ranges and grids sized as the run driver sizes them) and a
// set of finished copper trajectories to collect, half of them backscattered.
struct Collecting {
  std::unique_ptr<Simulation> s = Bulk("Cu");
  std::vector<Trajectory> trajectories;
  Collecting() {
    s->generateXRay = 1;
    s->maximumRange = 2000;
    s->lateralRange = 3000;
    s->xrayDepthStep = s->maximumRange / s->xrayDepthDivisions;
    for (Region& region : s->regions) {
      for (Element_Info& element : region.elements) element.AllocateXRayArrays(500);
    }
    // The absorption coefficients a point starts with (without them every emission factor would
    // be the underflow of a fully absorbing path).
    BuildAbsorptionTable(*s);
    s->electronsSimulated = 1;
    RandomStream random;
    while (trajectories.size() < 64) {
      Trajectory t;
      SimulateElectron(*s, t, random);
      trajectories.push_back(std::move(t));
    }
  }
};

template <class Collect>
void Collector(benchmark::State& state, Collect collect) {
  Collecting c;
  std::size_t i = 0;
  for (auto _ : state) collect(*c.s, c.trajectories[i++ & 63]);
}
void BM_CollectMaxDepth(benchmark::State& state) {
  Collector(state, [](Simulation& s, Trajectory& t) { CollectMaxDepth(s, t); });
}
void BM_CollectBackscatteredEnergy(benchmark::State& state) {
  Collector(state, [](Simulation& s, Trajectory& t) { CollectBackscatteredEnergy(s, t); });
}
void BM_CollectSurfaceRadius(benchmark::State& state) {
  Collector(state, [](Simulation& s, Trajectory& t) { CollectSurfaceRadius(s, t); });
}
void BM_IsDetected(benchmark::State& state) {
  Collector(state, [](Simulation&, Trajectory& t) { IsDetected(t); });
}
void BM_DepositEnergy(benchmark::State& state) {
  DepositionCollector deposition;
  Collector(state, [&deposition](Simulation& s, Trajectory& t) { deposition.Deposit(s, t); });
}
void BM_AccumulateXRays(benchmark::State& state) {
  XRayCollector xrays;
  Collector(state, [&xrays](Simulation& s, Trajectory& t) { xrays.Accumulate(s, t); });
}
BENCHMARK(BM_CollectMaxDepth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectBackscatteredEnergy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectSurfaceRadius)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsDetected)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepositEnergy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccumulateXRays)->Unit(benchmark::kMicrosecond);

}  // namespace
