#include "models/elastic/MottInterpolationInline.h"

#include <cmath>

double MottInterpolationTotal(const Region&, const Element_Info& element, double E) {
  return mott_interpolation::Total(element, E, BracketEnergy(E), LogOfEnergy(E));
}

double MottInterpolationAngle(const RandomDraw& random, const Region&, const Element_Info& element,
                              double E) {
  return mott_interpolation::Angle(element, E, BracketEnergy(E), LogOfEnergy(E), random);
}

void Element_Info::PrepareAngleDrawHints() {
  // Interval d runs from the angle at node d (entry d − 1; 0 at node 0) to that at node d + 1
  // (entry d). The intervals from the top down while both their angles stay above e² (with a
  // margin) give the probability of the lowest one's start; those from the bottom up while both
  // stay below 7.2 degrees (0.1257 radians, short of the sine's Taylor limit), that of the
  // highest one's end.
  constexpr float kAbove = 7.39656f;  // e^2.001
  constexpr float kBelow = 7.2f;
  static_assert(kBelow < fastmath::sincos::kTaylorLimit * 180 / 3.141592654);
  constexpr int kNodes = static_cast<int>(ANGLE_NODE_COUNT);
  const auto probability = [](int d) {
    return mott_interpolation::NodeProbability(mott_interpolation::RangeOfNode(d), d);
  };
  for (std::size_t row = 0; row < CROSS_SECTION_ENERGY_COUNT; ++row) {
    const auto& angles = angleTable[row];
    const auto start = [&](int d) {
      return d == 0 ? 0.0f : angles[static_cast<std::size_t>(d - 1)];
    };
    const auto end = [&](int d) { return angles[static_cast<std::size_t>(d)]; };
    int first = kNodes;
    for (int d = kNodes - 1; d >= 1 && start(d) >= kAbove && end(d) >= kAbove; --d) first = d;
    int last = 0;
    for (int d = 0; d < kNodes && start(d) < kBelow && end(d) < kBelow; ++d) last = d + 1;
    wideAngleDraw[row] = first == kNodes ? kNaN : probability(first);
    smallAngleDraw[row] = last == 0 ? kNaN : probability(last);
  }
}
