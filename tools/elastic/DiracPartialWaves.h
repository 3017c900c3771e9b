#pragma once

#include <vector>

#include "ScreeningTable.h"

// Elastic scattering of an electron by the static field of a neutral atom, by relativistic
// (Dirac) partial-wave analysis. Atomic units throughout: lengths in Bohr radii, energies in
// Hartree, the electron mass and charge 1, c = 1/alpha.
namespace elastic {

inline constexpr double kHartreeEV = 27.211386245988;
inline constexpr double kBohrNm = 0.0529177210903;
inline constexpr double kSpeedOfLight = 137.035999084;
inline constexpr double kPi = 3.14159265358979323846;

/// Potential energy of the projectile electron in the atom: the electrostatic energy of a point
/// nucleus screened by the atomic electrons, plus (optionally) the Furness-McCarthy local
/// exchange potential built from the same electron density.
class AtomicField {
 public:
  /// With `muffinTinRadius` > 0 (Bohr) the atom sits in a solid: inside the sphere its potential
  /// and density are overlapped with those of a neighbour at twice the radius (the muffin-tin
  /// model), shifted so that the potential vanishes at and beyond the radius.
  AtomicField(int z, double kineticHartree, bool exchange, double muffinTinRadius = 0.0);

  int Z() const { return z_; }
  double Kinetic() const { return energy_; }
  /// Total potential energy V(r) (Hartree).
  double Potential(double r) const;
  /// Electrostatic part -Z phi(r) / r.
  double StaticPotential(double r) const;
  /// Electron number density (Bohr^-3).
  double Density(double r) const;
  /// Radius beyond which |V| stays below `bound` (Hartree).
  double Reach(double bound) const;

 private:
  double FreeStatic(double r) const;
  double FreeDensity(double r) const;

  int z_;
  double energy_;
  bool exchange_;
  double muffinTin_;
  Screening screening_;
};

/// Numerical choices of the phase-shift calculation.
struct PhaseShiftOptions {
  double tolerance = 1e-10;       ///< local relative error per integration step
  double potentialCutoff = 1e-9;  ///< matching radius: where |V| falls below this (Hartree)
  double radiusScale = 1.0;       ///< multiplies the matching radius (convergence checks)
  double negligible = 1e-11;      ///< phase shifts below this end the partial-wave series
  int maxL = 20000;               ///< hard cap on the orbital angular momentum
};

/// Phase shifts delta_kappa: `minus[l]` for kappa = -l-1 (j = l + 1/2) and `plus[l]` for
/// kappa = l (j = l - 1/2; plus[0] is 0).
struct PhaseShifts {
  double k = 0.0;  ///< wave number (1/Bohr)
  double matchRadius = 0.0;
  std::vector<double> minus;
  std::vector<double> plus;
};

/// Phase shifts of the field, by outward integration of the radial Dirac equations from the
/// regular solution at the origin (or deep inside the centrifugal barrier) to the matching
/// radius, matched there to free Riccati-Bessel functions.
PhaseShifts ComputePhaseShifts(const AtomicField& field, const PhaseShiftOptions& options = {});

/// Differential cross section on an angular grid and its cumulative distribution.
struct AngularDistribution {
  std::vector<double> theta;       ///< radians, 0 … pi, dense towards 0
  std::vector<double> dcs;         ///< |f|^2 + |g|^2 (Bohr^2 / sr)
  std::vector<double> cumulative;  ///< P(theta), 0 … 1
  double sigmaPartialWaves = 0.0;  ///< total cross section from the phase shifts (Bohr^2)
  double sigmaIntegrated = 0.0;    ///< 2 pi ∫ dcs sin(theta) dtheta on the grid (Bohr^2)
};

/// Direct and spin-flip amplitudes summed with Legendre recursions on `angles` grid points.
AngularDistribution ComputeDistribution(const PhaseShifts& shifts, int angles = 6001);

/// Scattering angle (radians) at cumulative probability p.
double AngleAtProbability(const AngularDistribution& distribution, double p);

/// Total cross section (Bohr^2) of the static field (no exchange) in the first Born
/// approximation with relativistic kinematics and the spin factor 1 - beta^2 sin^2(theta/2):
/// the limit that the partial-wave result must approach for light atoms at high energy.
double BornTotalCrossSection(int z, double kineticHartree);

/// Kinetic energy in Hartree of an energy in keV.
inline double HartreeFromKeV(double keV) {
  return keV * 1000.0 / kHartreeEV;
}

}  // namespace elastic
