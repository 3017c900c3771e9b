#include "models/elastic/ElasticCommon.h"

#include <cmath>

#include "models/FastMath.h"
#include "simulation/simul.h"

EnergyBracket BracketEnergy(double energyKeV) {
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

double ScreeningParameter(int z, double energyKeV) {
  return 0.0034 * FastPow(z, 2.0 / 3.0) / energyKeV;
}

const std::array<double, 26>& LogCrossSectionEnergies() {
  static const std::array<double, 26> logs = [] {
    std::array<double, 26> l{};
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = FastLog(CROSS_SECTION_ENERGIES[i]);
    return l;
  }();
  return logs;
}

double LogOfEnergy(double energyKeV) {
  thread_local double last = 0.0;
  thread_local double logarithm = -HUGE_VAL;  // ln 0
  return CachedLog(energyKeV, last, logarithm);
}

double LogLogInterpolate(double x0, double x1, double y0, double y1, double x) {
  const double ly0 = FastLog(y0);
  return FastExp(ly0 +
                 (FastLog(y1) - ly0) / (FastLog(x1) - FastLog(x0)) * (FastLog(x) - FastLog(x0)));
}

double RutherfordTotalCrossSection(int z, double energyKeV) {
  const double e = energyKeV;
  const double alpha = ScreeningParameter(z, e);
  const double relativistic = (e + 511) / (e + 1022);
  return 12.566370616 * z * z * 5.21e-7 / (e * e * alpha * (alpha + 1)) * relativistic *
         relativistic;
}

double RutherfordScatteringAngle(Simulation& simulation, int z, double energyKeV) {
  const double r = simulation.randomFn(simulation);
  const double alpha = ScreeningParameter(z, energyKeV);
  const double c = 1 - 2 * alpha * r / (1 + alpha - r);
  if (c > 0.99) return 0.0;
  if (c < -0.99) return 3.141592654;
  return std::acos(c);
}
