// Screened Rutherford cross sections at every energy.
#include "models/Element.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"

// The screened Rutherford total applies at every energy, with no Mott limit; Z = 0 gives
// VACUUM_CROSS_SECTION.
double RutherfordMurataTotal(const Region&, const Element_Info& element, double E) {
  return element.z == 0 ? VACUUM_CROSS_SECTION : RutherfordTotalCrossSection(element.z, E);
}

double RutherfordMurataAngle(const RandomDraw& random, const Region&, const Element_Info& element,
                             double E) {
  // Z = 0 never deflects; otherwise the region is unused and RutherfordScatteringAngle draws the
  // angle.
  return element.z == 0 ? 0.0 : RutherfordScatteringAngle(random, element.z, E);
}
