#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "simulation/OwnedList.h"
#include "simulation/simul.h"

// The toolkit-free part of a document: the chain of Simulations (the first holds the settings
// and is never tracked; each simulated point follows it) and the run fields of the run driver.
class DocumentCore {
 public:
  /// A document with one new first Simulation and the path "Untitled".
  DocumentCore();
  /// A document whose first Simulation is `first`.
  explicit DocumentCore(std::unique_ptr<Simulation> first);

  OwnedList<Simulation> chain;
  Simulation* runningSimulation = nullptr;  ///< point being simulated
  Simulation* currentSimulation = nullptr;  ///< Simulation whose results are shown
  Simulation* scanHolder = nullptr;         ///< first point of the line scan at this energy
  int pointCounter = 0;       ///< 1 + index of the scan position; 0 at the last (or only) position
  std::int64_t runStart = 0;  ///< s, start of the run or of the last resume
  std::int64_t lastDisplayUpdate = 0;  ///< s
  std::int64_t lastBackup = 0;         ///< s
  bool batchActive = false;
  std::string path = "Untitled";

  Simulation& First() { return *chain.front(); }
  /// Number of Simulations after the first.
  int PointCount() const { return static_cast<int>(chain.size()) - 1; }
  /// Destroys one point Simulation (never the first), clearing the run fields that named it.
  void DestroyPoint(Simulation* point);
  /// Destroys every Simulation after the first.
  void DestroyPoints();
};
