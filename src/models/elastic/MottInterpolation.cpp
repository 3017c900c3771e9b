#include "models/elastic/MottInterpolationInline.h"

double MottInterpolationTotal(const Simulation&, const Region&, const Element_Info& element,
                              double E) {
  return mott_interpolation::Total(element, E, BracketEnergy(E), LogOfEnergy(E));
}

double MottInterpolationAngle(Simulation& simulation, const Region&, const Element_Info& element,
                              double E) {
  return mott_interpolation::Angle(simulation, element, E, BracketEnergy(E), LogOfEnergy(E),
                                   simulation.randomFn);
}
