#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "simulation/record/OwnedList.h"
#include "simulation/record/simul.h"

// The toolkit-free part of a document: the chain of Simulations (the first holds the settings
// and is never tracked; each simulated point follows it), the one the displays show and the
// file name. Where a run stands is the run driver's.
class DocumentCore {
 public:
  /// A document with one new first Simulation and the path "Untitled".
  DocumentCore();
  /// A document whose first Simulation is `first`.
  explicit DocumentCore(std::unique_ptr<Simulation> first);

  OwnedList<Simulation> chain;
  Simulation* currentSimulation = nullptr;  ///< Simulation whose results are shown
  std::string path = "Untitled";

  Simulation& First() { return *chain.front(); }
  /// Number of Simulations after the first.
  int PointCount() const { return static_cast<int>(chain.size()) - 1; }
  /// Destroys one point Simulation (never the first); the shown one becomes the first.
  void DestroyPoint(Simulation* point);
  /// Destroys every Simulation after the first.
  void DestroyPoints();
};
