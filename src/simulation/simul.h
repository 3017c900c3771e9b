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
#include "simulation/OwnedList.h"
#include "simulation/Region.h"
#include "simulation/ScatteringModels.h"
#include "simulation/Trajectory.h"

/// Side of the backscattered-electron sensor's response table.
inline constexpr int SENSOR_MATRIX_SIDE = 101;
/// Number of energies of the energy-filter transmission table.
inline constexpr int FILTER_TABLE_SIZE = 101;
/// Atomic numbers covered by the absorption table (rows: emitter, columns: absorber).
inline constexpr int ABSORPTION_TABLE_SIDE = 100;

// Every plain value of a Simulation: settings, model codes and hooks, run state and counters.
// Copying this part is the member-wise copy of a Simulation; what a Simulation owns (regions,
// trajectories, result arrays, the sensor matrix) lives in Simulation itself.
// Lengths nm, energies keV, densities g/cm³, setting angles degrees, beam angles radians.
struct SimulationValues : ScatteringModels {
  // Chain and state
  char status = 'n';          ///< 'n' new, 'r' running, 'p' paused, 'f' finished or stopped
  int saveSettings = 1;       ///< write the settings blocks
  int saveRegions = 1;        ///< write the region blocks
  int saveTrajectories = 0;   ///< write the retained trajectories (and announce more points)
  int saveDistributions = 0;  ///< write the result blocks
  int sectionTreeStale = 1;   ///< the result section tree must be rebuilt
  int seed = 0;               ///< seconds since 2000-01-01 00:00:00 local time at construction

  // Beam and series of points
  double tiltDegrees = 0.0;    ///< specimen tilt; the beam's polar angle (degrees)
  double beamRadius = 10.0;    ///< nm; the launch spot is Gaussian with σ = radius / 3.3
  int electronCount = 200;     ///< electrons per point
  double endEnergy = 0.0;      ///< keV, last beam energy of a series
  double startEnergy = 1.0;    ///< keV, first beam energy
  double energyStep = 1.0;     ///< keV
  int lineScan = 0;            ///< scan the beam along x
  double scanTo = 0.0;         ///< nm, last beam x
  double scanFrom = 0.0;       ///< nm, first beam x
  double scanStep = 1.0;       ///< nm, beam x increment
  double microReserved = 0.0;  ///< stored with the beam settings; no role
  int multipleEnergies = 0;    ///< simulate startEnergy, startEnergy + energyStep, … endEnergy
  int conservePointData = 1;   ///< keep every point's Simulation

  /// Number of line-scan positions: scanFrom, scanFrom + scanStep, ... up to scanTo (a position
  /// within rounding of scanTo included); 1 for a range that holds none, at most 10⁷.
  int LineScanCount() const;
  /// Beam x (nm) of line-scan position `index`: scanFrom + index × scanStep.
  double LineScanPosition(int index) const {
    return index == 0 ? scanFrom : scanFrom + index * scanStep;
  }

  // Run-time options
  double minimumEnergy = 0.05;      ///< keV; tracking stops at this energy
  int displayedTrajectories = 200;  ///< trajectories to show and keep
  int backupMinutes = 5;            ///< minutes between backups
  int trajectoryRetention = 2;      ///< 0 None, 1 All, 2 Displayed Only
  int retentionSampling = 0;        ///< Displayed Only: 0 first electrons, 1 every k-th

  // Sample
  int sampleKind = 0;          ///< 0 multi-layer, 1 grain boundary
  double sampleBottom = 1e9;   ///< nm; depth of the lower face (transmission)
  double lateralLimit = 1e10;  ///< nm; tracking stops when |x| reaches it

  // Result selection
  std::array<DistributionSettings, DistributionKindCount> distributionSettings = {{
      {1, 0, 1000, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 91, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 91, UNSET_LIMIT, UNSET_LIMIT},
  }};
  int dncrEnabled = 0;          ///< collect collision counts
  int collisionPointCount = 0;  ///< bins of the collision counts (set per point)
  int deposEnabled = 1;         ///< collect the energy deposition grid
  std::array<int, 3> deposDivisions = {50, 50, 50};  ///< X, Y, Z divisions of that grid
  int diffusionEnabled = 0;       ///< displays spread the deposited energy by carrier diffusion
  double diffusionLength = 50.0;  ///< nm, carrier diffusion length
  double surfaceFactor = -1.0;    ///< weight of the mirror image source above the surface
  int maxRangeModel = 0;          ///< 0 Simulated, 1 Kanaya & Okayama, 2 Brantley, 3 Fixed
  double rangeFactor = 1.5;       ///< multiplier of every range found at the start of a point
  double fixedRange = 10.0;       ///< nm; stored and copied only
  int generateXRay = 1;           ///< collect X-ray generation
  int xrayDepthDivisions = 500;   ///< depth slices of the X-ray distributions
  double xrayDepthStep = 10.0;    ///< nm, slice thickness (set per point)
  double takeOffAngle = 40.0;     ///< degrees, X-ray detector take-off angle
  float detectorAzimuth = 0.0f;   ///< degrees, X-ray detector azimuth
  double maximumRange = 0.0;      ///< nm, depth range sizing depth-resolved results
  double lateralRange = 0.0;      ///< nm, lateral range sizing lateral results
  /// Mass absorption coefficient (cm²/g) of line K, L, M of emitter Z in absorber Z.
  std::array<std::array<std::array<float, 3>, ABSORPTION_TABLE_SIDE>, ABSORPTION_TABLE_SIDE>
      absorptionTable{};

  // Backscattered-electron detection
  double beAngleMinimum = 0.0;        ///< degrees above the surface
  double beAngleMaximum = 90.0;       ///< degrees above the surface
  double filterEnergyMinimum = 0.0;   ///< keV
  double filterEnergyMaximum = 30.0;  ///< keV
  std::array<double, FILTER_TABLE_SIZE> filterTable = MakeFilterTable();  ///< transmission
  int filterByEnergy = 0;
  std::uint8_t useSensor = 0;
  std::uint8_t sensorMatrixLoaded = 0;
  double workingDistance = 10.0;  ///< mm
  double divisionSizeX = 1.0;     ///< mm
  double divisionSizeY = 1.0;     ///< mm

  // Display options (read by the displays only, never by tracking)
  int showCollisions = 0;        ///< 0 None, 1 At Region Intersect, 2 All, 3 At Path Termination
  int trajectoryColoration = 0;  ///< 0 None, 1 By Region, 2 By Energy, 3 Invisible
  int displayReserved1 = 0;
  int showBackscattered = 1;
  int displayReserved2 = 1;
  double trajectoryResolution = 0.6;
  std::array<int, 2> scaleGrid = {5, 5};
  std::array<int, 7> energyByPosition = {1, 1, 1, 1, 0, 0, 0};
  std::array<double, 3> displayScaleFactors = {0.0, 0.0, 0.0};
  int selectedDisplay = 0;  ///< memory only; reset to 0 when a run starts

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
  double sensorBackscatteredSum = 0.0;
  int retentionStride = 1;
  double backscatterCoefficient = 0.0;
  double sensorBackscatterCoefficient = 0.0;

 private:
  static constexpr std::array<double, FILTER_TABLE_SIZE> MakeFilterTable() {
    std::array<double, FILTER_TABLE_SIZE> table{};
    for (double& value : table) value = 1.0;
    return table;
  }
};

/// Seconds from 2000-01-01 00:00:00 local time to `now`, truncated to 32 bits. Throws
/// std::invalid_argument when the reference date cannot be converted.
int SeedFromClock(std::time_t now);

// One simulated point, or the settings holder at the head of a document's chain. Owns its
// sample, its retained trajectories and its results; the chain links are not owning (the
// document owns the chain), and a Simulation unlinks itself when it is destroyed.
class Simulation : public SimulationValues {
 public:
  Simulation* previous = nullptr;
  Simulation* next = nullptr;

  OwnedList<Region> regions;           ///< the sample, top to bottom or left to right
  OwnedList<Trajectory> trajectories;  ///< retained trajectories, in simulation order

  /// Sensor response, SENSOR_MATRIX_SIDE² values row by row, or null.
  std::unique_ptr<double[]> sensorMatrix;

  /// Histograms, each created by its first collector call of a run.
  std::unique_ptr<Distribution> maxDepthHistogram;               ///< "Z Max"
  std::unique_ptr<Distribution> maxDepthBackscatteredHistogram;  ///< "Z Max Backscattered"
  std::unique_ptr<Distribution> backscatteredEnergyHistogram;
  std::unique_ptr<Distribution> transmittedEnergyHistogram;
  std::unique_ptr<Distribution> surfaceRadiusHistogram;
  std::unique_ptr<Distribution> surfaceRadiusEnergyHistogram;
  std::unique_ptr<Distribution> backscatteredAngleHistogram;
  std::unique_ptr<Distribution> sensorBackscatteredAngleHistogram;
  std::unique_ptr<Distribution> angleEnergyHistogram;
  std::unique_ptr<Distribution> sensorAngleEnergyHistogram;
  /// Backscattered electrons by collision count (collisionPointCount bins over collisionScale).
  std::vector<double> collisionCounts;

  /// Energy deposition grid (deposDivisions cells) and its largest cell value; empty until
  /// collected.
  std::vector<double> EnergyGrid;
  double MaxEnergyDensity = 0.0;
  /// The deposition grid spread by carrier diffusion (same cells), valid once computed for
  /// the diffusion length and surface factor last used (both 0 until then).
  std::vector<double> DiffusedGrid;
  double lastDiffusionLength = 0.0;
  double lastSurfaceFactor = 0.0;

  /// Line-scan results, held by the first point of a scan: one value per beam position.
  int lineScanCount = 0;
  std::vector<double> beByPosition;
  std::vector<double> sensorBeByPosition;
  /// Per element symbol (in the order first met), K, L and M intensities by beam position.
  struct LineScanXRay {
    std::string symbol;
    std::array<std::vector<double>, 3> intensities;
  };
  std::vector<LineScanXRay> xrayByPosition;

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
