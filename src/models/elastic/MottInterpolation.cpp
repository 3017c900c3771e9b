#include "models/elastic/MottInterpolationInline.h"

#include <cmath>

double MottInterpolationTotal(const Simulation&, const Region&, const Element_Info& element,
                              double E) {
  return mott_interpolation::Total(element, E, BracketEnergy(E), LogOfEnergy(E));
}

double MottInterpolationAngle(Simulation& simulation, const Region&, const Element_Info& element,
                              double E) {
  return mott_interpolation::Angle(simulation, element, E, BracketEnergy(E), LogOfEnergy(E),
                                   simulation.randomFn);
}

void Element_Info::PrepareWideAngleDraws() {
  // The intervals from the top down while both their angles stay above e² (with a margin):
  // the probability of the lowest such interval's start.
  constexpr double kAbove = 7.39656;  // e^2.001
  for (std::size_t row = 0; row < CROSS_SECTION_ENERGY_COUNT; ++row) {
    const auto& angles = angleTable[row];
    int first = static_cast<int>(ANGLE_NODE_COUNT);
    // Interval d runs from the angle at node d (entry d − 1) to that at node d + 1 (entry d).
    for (int d = static_cast<int>(ANGLE_NODE_COUNT) - 1; d >= 1; --d) {
      const auto i = static_cast<std::size_t>(d);
      if (!(angles[i - 1] >= kAbove && angles[i] >= kAbove)) break;
      first = d;
    }
    wideAngleDraw[row] = first == static_cast<int>(ANGLE_NODE_COUNT)
                             ? kNaN
                             : mott_interpolation::NodeProbability(first);
  }
}
