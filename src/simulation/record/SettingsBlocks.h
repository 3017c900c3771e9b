#pragma once

#include <array>
#include <cstdint>

#include "results/DistributionSettings.h"
#include "simulation/record/ScatteringModels.h"

// The settings of a Simulation in the blocks that the settings dialogs edit, one struct each.
// A Simulation is all of them at once (it derives from each), so every field is still reached
// by its own name; a dialog takes a copy of its block (`Microscope()`, `Options()` …), edits it,
// and hands it back whole on OK. The physics-model block is ScatteringModels.
// Lengths nm, energies keV, setting angles degrees.

/// Side of the backscattered-electron sensor's response table.
inline constexpr int SENSOR_MATRIX_SIDE = 101;
/// Number of energies of the energy-filter transmission table.
inline constexpr int FILTER_TABLE_SIZE = 101;

/// The microscope and the series of points: beam energies, electrons, tilt, spot, line scan.
struct MicroscopeSettings {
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
  double microReserved = 0.0;  ///< stored with the beam settings (holds a run's seed)
  int multipleEnergies = 0;    ///< simulate startEnergy, startEnergy + energyStep, … endEnergy
  int conservePointData = 1;   ///< keep every point's Simulation

  /// Number of line-scan positions: scanFrom, scanFrom + scanStep, ... up to scanTo (a position
  /// within rounding of scanTo included); 1 for a range that holds none, at most 10⁷.
  int LineScanCount() const;
  /// Beam x (nm) of line-scan position `index`: scanFrom + index × scanStep.
  double LineScanPosition(int index) const {
    return index == 0 ? scanFrom : scanFrom + index * scanStep;
  }
};

/// The run-time options ("Options" dialog): where tracking stops, which trajectories are kept,
/// backups.
struct SimulationOptions {
  double minimumEnergy = 0.05;      ///< keV; tracking stops at this energy
  int displayedTrajectories = 200;  ///< trajectories to show and keep
  int backupMinutes = 5;            ///< minutes between backups
  int trajectoryRetention = 2;      ///< 0 None, 1 All, 2 Displayed Only
  int retentionSampling = 0;        ///< Displayed Only: 0 first electrons, 1 every k-th
};

/// Which results are collected and how finely: the histograms, collision counts, the deposition
/// grid, X-ray generation, and the ranges that size them.
struct DistributionSelection {
  std::array<DistributionSettings, DistributionKindCount> distributionSettings = {{
      {1, 0, 1000, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 500, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 91, UNSET_LIMIT, UNSET_LIMIT},
      {1, 0, 91, UNSET_LIMIT, UNSET_LIMIT},
  }};
  int dncrEnabled = 0;                               ///< collect collision counts
  int deposEnabled = 1;                              ///< collect the energy deposition grid
  std::array<int, 3> deposDivisions = {50, 50, 50};  ///< X, Y, Z divisions of that grid
  int maxRangeModel = 0;         ///< 0 Simulated, 1 Kanaya & Okayama, 2 Brantley, 3 Fixed
  double rangeFactor = 1.5;      ///< multiplier of every range found at the start of a point
  double fixedRange = 10.0;      ///< nm; stored and copied only
  int generateXRay = 1;          ///< collect X-ray generation
  int xrayDepthDivisions = 500;  ///< depth slices of the X-ray distributions
};

/// The X-ray detector's position: the absorbed intensities depend on it.
struct XRayDetectorSettings {
  double takeOffAngle = 40.0;    ///< degrees, X-ray detector take-off angle
  float detectorAzimuth = 0.0f;  ///< degrees, X-ray detector azimuth
};

/// Backscattered-electron detection: the exit window, the energy filter and the sensor (its
/// response table is the Simulation's `sensorMatrix`).
struct SensorSettings {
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

 private:
  static constexpr std::array<double, FILTER_TABLE_SIZE> MakeFilterTable() {
    std::array<double, FILTER_TABLE_SIZE> table{};
    for (double& value : table) value = 1.0;
    return table;
  }
};

/// How the displays show results (never read by tracking): the trajectory display's options,
/// the energy-by-position options, the carrier diffusion applied to the deposition maps, the
/// scale grid and the display scale.
struct DisplayOptions {
  int showCollisions = 0;        ///< 0 None, 1 At Region Intersect, 2 All, 3 At Path Termination
  int trajectoryColoration = 0;  ///< 0 None, 1 By Region, 2 By Energy, 3 Invisible
  int displayReserved1 = 0;
  int showBackscattered = 1;
  int displayReserved2 = 1;
  double trajectoryResolution = 0.6;
  std::array<int, 2> scaleGrid = {5, 5};
  std::array<int, 7> energyByPosition = {1, 1, 1, 1, 0, 0, 0};
  std::array<double, 3> displayScaleFactors = {0.0, 0.0, 0.0};
  int selectedDisplay = 0;               ///< memory only; reset to 0 when a run starts
  std::array<char, 3> selectedSymbol{};  ///< memory only: element of the selected X-ray node
  /// Memory only: the trajectory display's projection (0 XZ, 1 YZ, 2 XY, 3 perspective) and the
  /// perspective's camera: offsets (nm; the second vertical, the third depth), rotation angles
  /// (radians) and distance.
  int trajectoryProjection = 0;
  std::array<double, 3> cameraOffsets = {0.0, 0.0, 0.0};
  std::array<double, 3> cameraAngles = {0.0, 0.0, 0.0};
  double perspectiveDistance = 1.0;
  /// Memory only: the visible range of the X-ray, CL and line-scan profiles, shared by those
  /// displays (nm or positions across, intensities up, and the indices drawn: first ≤ i < end).
  struct ProfileScale {
    double xMaximum = 0.0;
    double xMinimum = 0.0;
    double yMaximum = 0.0;
    double yMinimum = 0.0;
    int endIndex = 0;
    int firstIndex = 0;
  };
  ProfileScale xrayScale;
  int diffusionEnabled = 0;       ///< displays spread the deposited energy by carrier diffusion
  double diffusionLength = 50.0;  ///< nm, carrier diffusion length
  double surfaceFactor = -1.0;    ///< weight of the mirror image source above the surface
};
