// Browning's (1994) empirical Mott cross sections: a closed-form total cross section and an
// angular law mixing screened Rutherford and isotropic scattering.
#include <cmath>

#include "models/Element.h"
#include "models/FastMath.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "simulation/record/ScatteringModels.h"

double MottBrowningTotal(const Region&, const Element_Info& element, double E) {
  const int z = element.z;
  if (z == 0) return VACUUM_CROSS_SECTION;
  // At or above MOTT_LIMIT_KEV the screened Rutherford form replaces the fit; below it, Browning's
  // closed form applies, e.g. Z = 1 at E = 1 keV gives 3e-4 / (1 + 0.005 + 0.0007) ≈ 2.98e-4 nm².
  if (E >= MOTT_LIMIT_KEV) return RutherfordTotalCrossSection(z, E);
  const double z17 = std::pow(z, 1.7);
  const double rootE = std::sqrt(E);
  return 3.0e-4 * z17 / (E + 0.005 * z17 * rootE + 0.0007 * z * z / rootE);
}

double MottBrowningAngle(const RandomDraw& random, const Region&, const Element_Info& element,
                         double E) {
  const int z = element.z;
  if (z == 0) return 0.0;
  if (E >= MOTT_LIMIT_KEV) return RutherfordScatteringAngle(random, z, E);
  const double r1 = random();
  // u / (u + 1) is the chance that r2 picks the screened Rutherford branch; the same r1 then feeds
  // whichever branch is picked.
  const double u = 300 * FastPow(E, 1 - z / 2000.0) / z + std::pow(z, 3) / (300000 * E);
  const double beta = 0.007 / E;
  const double r2 = random();
  const double cosTheta = r2 <= u / (u + 1)
                              ? 1 - 2 * beta * r1 / (1 + beta - r1)  // screened Rutherford
                              : 1 - 2 * r1;                          // isotropic
  // Cosines beyond ±0.99 (about 8.1 degrees from either pole) snap to no deflection or to straight
  // back, without calling acos.
  if (cosTheta > 0.99) return 0.0;
  if (cosTheta < -0.99) return 3.141592654;
  return std::acos(cosTheta);
}
