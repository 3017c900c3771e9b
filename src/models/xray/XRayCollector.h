#pragma once

#include <memory>

class Simulation;
class Trajectory;

// Characteristic X-ray generation along trajectories. Every flight of a finished trajectory
// ionises the K, LIII and MV shells of the elements of its region in proportion to the
// ionisation cross section at its mean energy and to its length; the production is summed per
// element as totals, by depth slice (φ(ρz)) and by ring around the beam, each as generated and
// as emitted (after absorption on the way to the detector, EmissionPath). The collector keeps
// its working storage from trajectory to trajectory: a run keeps one per thread that collects.
class XRayCollector {
 public:
  XRayCollector();
  ~XRayCollector();
  XRayCollector(XRayCollector&&) noexcept;
  XRayCollector& operator=(XRayCollector&&) noexcept;

  /// Adds the X-rays of one finished trajectory to the elements' totals and arrays.
  void Accumulate(Simulation& simulation, const Trajectory& trajectory);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

/// One trajectory's X-rays, with a collector of its own: for a single trajectory now and then
/// (a run keeps its collector).
void AccumulateXRays(Simulation& simulation, const Trajectory& trajectory);
