#pragma once

/// Marks a user histogram limit that has not been set.
inline constexpr double UNSET_LIMIT = -4e34;

// Settings of one histogram kind: whether it is collected, its bin spacing and count, and the
// user's collection limits (UNSET_LIMIT when the run's own range applies).
struct DistributionSettings {
  int enabled = 1;
  int logarithmic = 0;
  int numberOfPoints = 500;
  double userMaximum = UNSET_LIMIT;
  double userMinimum = UNSET_LIMIT;
};

/// The six histogram kinds, in the order a Simulation holds their settings.
enum DistributionKind : int {
  MaxDepthKind = 0,         ///< maximum depth (DZMAX)
  BackscatteredEnergyKind,  ///< backscattered energy (DENR)
  TransmittedEnergyKind,    ///< transmitted energy (DENT)
  SurfaceRadiusKind,        ///< surface radius of backscattered electrons (DRSR)
  BackscatteredAngleKind,   ///< backscattered exit angle (DBANG)
  AngleEnergyKind,          ///< angle versus energy (DANGLEENERGY)
  DistributionKindCount
};
