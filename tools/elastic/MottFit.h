#pragma once

#include <array>
#include <vector>

// Fits the parameters of the fitted ("Mott by Equation") elastic models to tabulated cross
// sections and angle quantiles.
namespace elastic {

/// p0 … p7 of the angular form, then a and b of the total cross section.
using MottParameters = std::array<double, 10>;

/// Total cross section of the fitted form (nm²) at E keV for element Z with parameters a, b.
double FittedTotal(int z, double energyKeV, double a, double b);

/// Scattering angle (degrees) of the fitted angular form at cumulative probability r.
double FittedAngle(const MottParameters& p, double energyKeV, double r);

/// Tabulated values of one element used by the fit.
struct FitData {
  std::vector<double> energiesKeV;          ///< 0.1 ≤ E < 30 keV
  std::vector<double> sigmaNm2;             ///< total cross sections
  std::vector<std::vector<double>> angles;  ///< degrees at `probabilities`
  std::vector<double> probabilities;
  std::vector<double> weights;  ///< one per probability
  double sigmaFrom = 0.2;       ///< keV: sigma is fitted from here (minimax)
};

/// Least-squares fit of a and b (relative residuals of sigma) and of p0 … p7 (relative
/// residuals of the angle quantiles), starting from `start`.
MottParameters FitMottParameters(int z, const FitData& data, const MottParameters& start);

}  // namespace elastic
