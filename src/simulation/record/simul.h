#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "results/Distribution.h"
#include "results/DistributionSettings.h"
#include "results/PointResults.h"
#include "simulation/record/OwnedList.h"
#include "simulation/record/Region.h"
#include "simulation/record/ScatteringModels.h"
#include "simulation/record/SettingsBlocks.h"
#include "simulation/record/Trajectory.h"

/// Atomic numbers covered by the absorption table (rows: emitter, columns: absorber).
inline constexpr int ABSORPTION_TABLE_SIDE = 100;

// Every plain value of a Simulation: the settings blocks, then the state of a record and of a
// run. Copying this part is the member-wise copy of a Simulation; what a Simulation owns
// (regions, trajectories, result arrays, the sensor matrix) lives in Simulation itself.
// Lengths nm, energies keV, densities g/cm³, setting angles degrees, beam angles radians.
struct SimulationValues : ScatteringModels,
                          MicroscopeSettings,
                          SimulationOptions,
                          DistributionSelection,
                          XRayDetectorSettings,
                          SensorSettings,
                          DisplayOptions {
  /// The blocks, each as the dialog that edits it takes and gives it back.
  ScatteringModels& PhysicsModels() { return *this; }
  MicroscopeSettings& Microscope() { return *this; }
  SimulationOptions& Options() { return *this; }
  DistributionSelection& Distributions() { return *this; }
  XRayDetectorSettings& XRayDetector() { return *this; }
  SensorSettings& Sensor() { return *this; }
  DisplayOptions& Display() { return *this; }
  const ScatteringModels& PhysicsModels() const { return *this; }
  const MicroscopeSettings& Microscope() const { return *this; }
  const SimulationOptions& Options() const { return *this; }
  const DistributionSelection& Distributions() const { return *this; }
  const XRayDetectorSettings& XRayDetector() const { return *this; }
  const SensorSettings& Sensor() const { return *this; }
  const DisplayOptions& Display() const { return *this; }

  // The record
  char status = 'n';          ///< 'n' new, 'r' running, 'p' paused, 'f' finished or stopped
  int saveSettings = 1;       ///< write the settings blocks
  int saveRegions = 1;        ///< write the region blocks
  int saveTrajectories = 0;   ///< write the retained trajectories (and announce more points)
  int saveDistributions = 0;  ///< write the result blocks
  int sectionTreeStale = 1;   ///< the result section tree must be rebuilt
  int seed = 0;               ///< seconds since 2000-01-01 00:00:00 local time at construction

  // Sample geometry
  int sampleKind = 0;          ///< 0 multi-layer, 1 grain boundary
  double sampleBottom = 1e9;   ///< nm; depth of the lower face (transmission)
  double lateralLimit = 1e10;  ///< nm; tracking stops when |x| reaches it

  // Sizes a point finds in its pre-run
  int collisionPointCount = 0;  ///< bins of the collision counts
  double xrayDepthStep = 10.0;  ///< nm, X-ray slice thickness
  double maximumRange = 0.0;    ///< nm, depth range sizing depth-resolved results
  double lateralRange = 0.0;    ///< nm, lateral range sizing lateral results
  /// Mass absorption coefficient (cm²/g) of line K, L, M of emitter Z in absorber Z.
  std::array<std::array<std::array<float, 3>, ABSORPTION_TABLE_SIDE>, ABSORPTION_TABLE_SIDE>
      absorptionTable{};

  // Run state and counters
  double beamEnergy = 0.0;  ///< keV, energy of the point being simulated
  int electronsSimulated = 0;
  double beamTheta = 0.0;  ///< radians
  double beamPhi = 0.0;    ///< radians
  double beamX = 0.0;      ///< nm
  double beamY = 0.0;      ///< nm, always 0
  int stepIndex = 0;       ///< step being taken in the current trajectory (1 for the first)
  double minX = 1e10, minY = 1e10, minZ = 1e10;     ///< nm, extents since the point started
  double maxX = -1e10, maxY = -1e10, maxZ = -1e10;  ///< nm
  double maxCollisions = 0.0;
  double collisionScale = 0.0;
  double backscatteredCount = 0.0;
  /// Memory only: electrons that left through the sample's lower face (−1 when not known, as
  /// for a point read from a file).
  double transmittedCount = -1.0;
  double sensorBackscatteredSum = 0.0;
  int retentionStride = 1;
  double backscatterCoefficient = 0.0;
  double sensorBackscatterCoefficient = 0.0;
};

/// Seconds from 2000-01-01 00:00:00 local time to `now`, truncated to 32 bits. Throws
/// std::invalid_argument when the reference date cannot be converted.
int SeedFromClock(std::time_t now);

// One simulated point, or the settings holder at the head of a document's chain: its settings
// and state (SimulationValues) and its results (PointResults). Owns its sample, its retained
// trajectories and its results; the chain links are not owning (the
// document owns the chain), and a Simulation unlinks itself when it is destroyed.
class Simulation : public SimulationValues, public PointResults {
 public:
  Simulation* previous = nullptr;
  Simulation* next = nullptr;

  OwnedList<Region> regions;           ///< the sample, top to bottom or left to right
  OwnedList<Trajectory> trajectories;  ///< retained trajectories, in simulation order

  /// Sensor response, SENSOR_MATRIX_SIDE² values row by row, or null.
  std::unique_ptr<double[]> sensorMatrix;

  /// Builds a Simulation with every built-in default, the current seed and the models installed.
  /// It reads no file: see ApplyDefaultPresets.
  Simulation();
  /// Member-wise copy of the settings, codes, hooks and counters, with a deep copy of the sample
  /// (as a new point needs it) and of the sensor matrix. The copy starts unlinked, with no
  /// trajectories and empty results, so destroying it never touches the source.
  Simulation(const Simulation& source);
  Simulation& operator=(const Simulation&) = delete;
  ~Simulation();

  /// Replaces the sensor matrix by a zeroed table; false when it cannot be allocated.
  bool AllocateSensorMatrix();
  /// Inserts this Simulation into a chain after `predecessor`.
  void LinkAfter(Simulation& predecessor);
  /// Takes this Simulation out of its chain, joining its neighbours.
  void Unlink();

  /// Writes one record of the simulation file: the header, the version and status, the blocks
  /// its four save flags select. Numbers the regions first. Errors show in the stream's state.
  void Write(std::ostream& out);
  /// Reads one record into this (newly constructed) Simulation. Returns 0, or the code of the
  /// first part that is missing or cut off (1 header or version, 2 STATUS … 28 DANGLEENERGY);
  /// everything before it has been read. `show` receives the messages for the user.
  int read(std::istream& in,
           const std::function<void(const std::string&, const std::string&)>& show = {});
};
