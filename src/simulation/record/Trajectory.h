#pragma once

#include <vector>

#include "simulation/record/OwnedList.h"

class Region;

// One point of an electron's path. Lengths nm, energy keV.
struct TrajectoryPoint {
  double x = 0.0, y = 0.0, z = 0.0;     ///< position
  double cx = 0.0, cy = 0.0, cz = 0.0;  ///< unit direction of the flight leaving this point
  double stepLength = 0.0;              ///< length of the flight from this point to the next
  double energy = 0.0;                  ///< energy on arrival at this point
  double presetRandom = 0.0;  ///< uniform number already drawn for this point's free path; 0 none
  int crossedBoundary = 0;    ///< 1 when placed on a region boundary (no collision there)
  Region* region = nullptr;   ///< region in which the flight from this point takes place
};

// One simulated electron: its path and the flags and statistics that the collectors read.
// The points are held contiguously (tracking appends one per collision, so a vector whose
// capacity is reused from electron to electron is the cheapest container).
class Trajectory : public Linked<Trajectory> {
 public:
  std::vector<TrajectoryPoint> points;  ///< the path; the first point is the launch point
  int backscattered = 0;                ///< ended above the surface (z < 0)
  int transmitted = 0;                  ///< reached the sample's lower face
  int detected = 0;                     ///< seen by the fixed backscattered-electron detector
  int collisionCount = 0;               ///< points created by Track (the launch point not counted)
  double maxDepth = 0.0;                ///< nm, largest z of the tracked points, at least 0
  double meanFreePath = 0.0;            ///< nm, mean step length
  double meanEnergyLoss = 0.0;          ///< keV/nm, mean stopping power over the steps
  double meanPhi = 0.0;                 ///< radians, mean azimuthal deflection
  double meanTheta = 0.0;               ///< radians, mean polar deflection
  double meanX = 0.0, meanY = 0.0, meanZ = 0.0;  ///< nm, mean position of the tracked points
  int retained = 0;  ///< kept by the run driver (shown as "Displayed" in exports)
  /// The points carry their directions (cx, cy, cz); false for a trajectory read from a
  /// simulation file, which stores positions and energies only.
  bool directionsKnown = true;

  /// Last point of the path; the trajectory must have at least its launch point.
  const TrajectoryPoint& lastPoint() const { return points.back(); }
};
