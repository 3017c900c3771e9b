/*
 * Builds a document around its first Simulation and frees point Simulations while keeping
 * currentSimulation on a live member of the chain.
 */
#include "simulation/record/DocumentCore.h"

DocumentCore::DocumentCore() : DocumentCore(std::make_unique<Simulation>()) {}

DocumentCore::DocumentCore(std::unique_ptr<Simulation> first) {
  chain.push_back(std::move(first));
  currentSimulation = chain.front();
}

void DocumentCore::DestroyPoint(Simulation* point) {
  if (!point || point == chain.front()) return;
  // Reset before the point is freed, so currentSimulation never points at a freed Simulation.
  if (currentSimulation == point) currentSimulation = chain.front();
  chain.remove(point).reset();
}

void DocumentCore::DestroyPoints() {
  while (chain.size() > 1) DestroyPoint(chain.back());
}
