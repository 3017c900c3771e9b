// Cost of the tracking loop itself: one electron through a thick single-element layer with
// simple closed-form physics (a fixed mean free path and deflection), so that the figure measures
// Track and its bookkeeping rather than any physics model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "models/Random.h"
#include "simulation/record/simul.h"
#include "simulation/tracking/Tracking.h"

namespace {

// This xorshift state is global and never reseeded, so its sequence carries on across benchmark
// iterations and runs.
std::uint64_t gState = 88172645463325252ULL;

// The RandomStream argument is ignored. The top 53 bits plus a half, scaled by 2^-53, give a value
// strictly between 0 and 1; a zero draw gives 2^-54.
double XorShift(RandomStream&) {
  gState ^= gState << 13;
  gState ^= gState >> 7;
  gState ^= gState << 17;
  return (static_cast<double>(gState >> 11) + 0.5) * 0x1.0p-53;
}

// The same cross section is returned at every energy and for any element, so the mean free path
// never changes.
double FixedSigma(const Region&, const Element_Info&, double) {
  return 1.0 / (602.3 * 5.0);
}

double FixedAngle(const RandomDraw& random, const Region&, const Element_Info&, double) {
  return std::acos(1.0 - 0.3 * random());
}

double FixedLoss(const Region&, double) {
  return -0.02;
}

// When |cz| is near 1, n = √(1 − cz²) is nearly zero and would blow up the general formulas, so
// the new direction is built about the z axis instead, keeping the sign of cz.
void Rotate(double out[3], double cx, double cy, double cz, double theta, double phi) {
  const double st = std::sin(theta), ct = std::cos(theta);
  const double sp = std::sin(phi), cp = std::cos(phi);
  if (std::fabs(cz) > 0.99999) {
    out[0] = st * cp;
    out[1] = st * sp;
    out[2] = (cz > 0 ? 1 : -1) * ct;
    return;
  }
  const double n = std::sqrt(1 - cz * cz);
  out[0] = cx * ct + st * (cx * cz * cp - cy * sp) / n;
  out[1] = cy * ct + st * (cy * cz * cp + cx * sp) / n;
  out[2] = cz * ct - n * st * cp;
}

void BM_TrackSimplePhysics(benchmark::State& state) {
  Simulation simulation;
  auto region = std::make_unique<Region>();
  region->density = 1.0;
  region->status = 1;
  auto element = std::make_unique<Element_Info>();
  element->atomicWeight = 1.0;
  element->weightFraction = 1.0;
  region->elements.push_back(std::move(element));
  simulation.regions.push_back(std::move(region));
  // The layer is 1e6 thick, so a 20 keV electron stays within this one region.
  LayOut(simulation, {1e6}, MultiLayer, true, 0);
  simulation.totalCrossSectionFn = &FixedSigma;
  simulation.scatteringAngleFn = &FixedAngle;
  simulation.energyLossFn = &FixedLoss;
  simulation.directionCosineFn = &Rotate;
  simulation.randomFn = &XorShift;
  simulation.defaultPhysics = false;
  simulation.beamEnergy = 20.0;

  // The same trajectory is reused for every electron, and collisionCount is read after each one.
  Trajectory trajectory;
  RandomStream random;
  std::int64_t collisions = 0;
  for (auto _ : state) {
    SimulateElectron(simulation, trajectory, random);
    collisions += trajectory.collisionCount;
  }
  // kIsRate divides the summed collision count by the elapsed time, giving collisions per second.
  state.counters["collisions/s"] =
      benchmark::Counter(static_cast<double>(collisions), benchmark::Counter::kIsRate);
  state.counters["collisions/electron"] =
      static_cast<double>(collisions) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TrackSimplePhysics);

}  // namespace
