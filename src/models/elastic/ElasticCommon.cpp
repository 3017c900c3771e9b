/*
 * Screened Rutherford pieces shared by the elastic models: the screening parameter α, log-log
 * interpolation on the FastMath functions, the relativistically corrected total cross section, and
 * the polar angle inverted from a uniform draw, through which RutherfordScatteringAngle routes.
 */
#include "models/elastic/ElasticCommon.h"

#include <cmath>

#include "models/FastMath.h"
#include "simulation/record/ScatteringModels.h"

double ScreeningParameter(int z, double energyKeV) {
  return 0.0034 * FastPow(z, 2.0 / 3.0) / energyKeV;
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

double RutherfordScatteringAngle(const RandomDraw& random, int z, double energyKeV) {
  return RutherfordAngleOfDraw(random(), z, energyKeV);
}

double RutherfordAngleOfDraw(double r, int z, double energyKeV) {
  const double alpha = ScreeningParameter(z, energyKeV);
  // r = 0 gives c = 1 and r → 1 gives c → −1. With Z = 8 and 10 keV, α = 0.00136 and r = 0.5 give
  // c ≈ 0.9973, returned as 0.
  const double c = 1 - 2 * alpha * r / (1 + alpha - r);
  if (c > 0.99) return 0.0;
  if (c < -0.99) return 3.141592654;
  return std::acos(c);
}
