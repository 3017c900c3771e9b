#pragma once

#include <array>
#include <cmath>

#include "models/FastMath.h"

struct RandomDraw;

/// Energies (keV) at which the elastic tables are tabulated; index 0 … 25.
inline constexpr std::array<double, 26> CROSS_SECTION_ENERGIES = {
    0.02, 0.05, 0.075, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1,
    2,    3,    4,     5,   6,   7,   8,   9,   10,  15,  20,  25,  30};

/// Above this energy (keV) every elastic model uses the screened Rutherford forms.
inline constexpr double MOTT_LIMIT_KEV = 30.0;

/// Cross section (nm²) given to the vacuum pseudo-element: it practically never scatters.
inline constexpr double VACUUM_CROSS_SECTION = 1e-15;

/// Indices (lo, hi) of the tabulation energies around E: grid[lo] ≤ E < grid[hi], lo = hi at a
/// tabulated energy of the lowest decade and outside the grid (clamped to its ends).
struct EnergyBracket {
  int lo;
  int hi;
};
inline EnergyBracket BracketEnergy(double energyKeV) {
  const double e = energyKeV;
  if (e < 0.02) return {0, 0};
  if (e > 30) return {25, 25};
  if (e <= 0.1) {
    int i = 0;
    while (e > CROSS_SECTION_ENERGIES[i]) ++i;
    if (e == CROSS_SECTION_ENERGIES[i]) return {i, i};
    return {i - 1, i};
  }
  // Closed forms of the grid search for the evenly spaced decades.
  if (e <= 1) {
    const int lo = 2 + static_cast<int>(10 * e);
    return {lo, lo + 1};
  }
  if (e <= 10) {
    const int lo = static_cast<int>(e) + 11;
    return {lo, lo + 1};
  }
  if (e < 30) {
    const int hi = 22 + static_cast<int>((e - 10) / 5);
    return {hi - 1, hi};
  }
  return {25, 25};
}

/// Screening parameter α = 0.0034 · Z^(2/3) / E (E in keV).
double ScreeningParameter(int z, double energyKeV);

/// Interpolation linear in ln y against ln x between (x0, y0) and (x1, y1).
double LogLogInterpolate(double x0, double x1, double y0, double y1, double x);

/// The same from the logarithms already taken: exactly the arithmetic of LogLogInterpolate, so
/// that logarithms computed once and kept give the same result bit for bit. LogLogExponent is
/// the logarithm of the result, before its exponential.
inline double LogLogExponent(double lx0, double lx1, double ly0, double ly1, double lx) {
  return ly0 + (ly1 - ly0) / (lx1 - lx0) * (lx - lx0);
}
inline double LogLogFromLogs(double lx0, double lx1, double ly0, double ly1, double lx) {
  return FastExp(LogLogExponent(lx0, lx1, ly0, ly1, lx));
}

/// ln of CROSS_SECTION_ENERGIES.
inline const std::array<double, 26>& LogCrossSectionEnergies() {
  static const std::array<double, 26> logs = [] {
    std::array<double, 26> l{};
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = FastLog(CROSS_SECTION_ENERGIES[i]);
    return l;
  }();
  return logs;
}

/// ln E, kept for the last energy asked on this thread: a collision asks for the same energy
/// once per element and model.
inline double LogOfEnergy(double energyKeV) {
  thread_local double last = 0.0;
  thread_local double logarithm = -HUGE_VAL;  // ln 0
  if (!(last == energyKeV)) {
    last = energyKeV;
    logarithm = FastLog(energyKeV);
  }
  return logarithm;
}

/// Relativistically corrected screened Rutherford total cross section (nm²).
double RutherfordTotalCrossSection(int z, double energyKeV);

/// Polar angle (radians) from the screened Rutherford law for the draw r. Deflections whose
/// cosine exceeds 0.99 are returned as 0, those below −0.99 as π.
double RutherfordAngleOfDraw(double r, int z, double energyKeV);
/// The same from one draw of `random`.
double RutherfordScatteringAngle(const RandomDraw& random, int z, double energyKeV);
