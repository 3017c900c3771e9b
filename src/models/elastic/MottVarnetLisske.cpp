// Mott cross sections from fitted equations: a total cross section and a screened-Rutherford
// angular law whose angle scale is stretched by an energy-dependent exponent.
#include <algorithm>
#include <cmath>

#include "models/Element.h"
#include "models/FastMath.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "models/elastic/MottFitParameters.h"
#include "simulation/record/ScatteringModels.h"

double MottVarnetLisskeTotal(const Region&, const Element_Info& element, double E) {
  const int z = element.z;
  if (z == 0) return VACUUM_CROSS_SECTION;
  if (E >= MOTT_LIMIT_KEV || !HasMottFit(z)) return RutherfordTotalCrossSection(z, E);
  const auto& fit = MOTT_FIT_PARAMETERS[static_cast<std::size_t>(z - 1)].values;
  const double a = fit[8], b = fit[9];
  const double alpha = ScreeningParameter(z, E);
  return (1 - FastExp(-std::sqrt(E) * a)) * b * 4 * 3.141592654 * z * z * 1.3025e-7 /
         (E * E * alpha * (alpha + 1));
}

double MottVarnetLisskeAngle(const RandomDraw& random, const Region&, const Element_Info& element,
                             double E) {
  const int z = element.z;
  if (z == 0) return 0.0;
  if (E >= MOTT_LIMIT_KEV || !HasMottFit(z)) return RutherfordScatteringAngle(random, z, E);
  const double r = random();
  const auto& p = MOTT_FIT_PARAMETERS[static_cast<std::size_t>(z - 1)].values;
  const double l = std::log10(E);
  // e^L (the exponential of the decimal logarithm) is part of the fitted form.
  const double beta = FastPow(10.0, p[4] / FastExp(l) + p[6] * l + p[7] + p[5] * l * l);
  const double lnE = FastLog(E);
  const double n = std::min(1.0, p[2] * std::sqrt(E) * lnE + p[3] + p[1] * lnE / E + p[0] / E);
  // Restrict the deviate to the cut angle 180^n degrees, which then maps onto 180°.
  const double c = std::cos(FastPow(180.0, n) * 3.141592654 / 180);
  const double rCut = r * (beta * c + c - 1 - beta) / (c - 1 - 2 * beta);
  const double cosChi = 1 - 2 * beta * rCut / (1 + beta - rCut);
  if (cosChi > 0.99999999) return 0.0;
  if (cosChi < -0.99999999) return 3.141592654;
  const double chiDegrees = std::acos(cosChi) * 180 / 3.141592654;
  return FastPow(chiDegrees, 1 / n) * 3.141592654 / 180;
}
