#pragma once
// Mott cross sections interpolated in the element's tables: the total cross section log-log in
// energy, the scattering angle log-log in cumulative probability and then in energy. Inline, so
// that the tracking loop of the default models has them in its own body; the model hooks call
// the same functions.
#include <algorithm>
#include <array>
#include <cmath>

#include "models/Element.h"
#include "models/FastMath.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "simulation/record/ScatteringModels.h"

namespace mott_interpolation {

// The probability nodes of the angle tables: steps of 0.009 up to 0.9, 0.0016 up to 0.98 and
// 0.0004 up to 1. P(k) at node k by the steps of range `range` (0, 1, 2), and that range's step.
inline double NodeProbability(int range, int k) {
  return range == 0 ? 0.009 * k : range == 1 ? 0.9 + 0.0016 * (k - 100) : 0.98 + 0.0004 * (k - 150);
}
inline double NodeStep(int range) {
  return range == 0 ? 0.009 : range == 1 ? 0.0016 : 0.0004;
}

// ln P and ln(P + ΔP) of the probability node interval d in each of the three ranges of the
// node grid, computed from the same expressions as the draw below.
struct NodeLogs {
  double low, high;
};
using NodeLogTable = std::array<std::array<NodeLogs, 201>, 3>;
inline const NodeLogTable& NodeLogarithmTable() {
  static const auto tables = [] {
    std::array<std::array<NodeLogs, 201>, 3> t{};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k <= 200; ++k) {
        const double p = NodeProbability(r, k);
        t[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = {FastLog(p),
                                                                       FastLog(p + NodeStep(r))};
      }
    }
    return t;
  }();
  return tables;
}
inline const NodeLogs& NodeLogarithms(int range, int d, const NodeLogTable& tables) {
  return tables[static_cast<std::size_t>(range)][static_cast<std::size_t>(std::clamp(d, 0, 200))];
}
inline const NodeLogs& NodeLogarithms(int range, int d) {
  return NodeLogarithms(range, d, NodeLogarithmTable());
}

// The range whose steps a node index belongs to.
inline int RangeOfNode(int d) {
  return d < 100 ? 0 : d < 150 ? 1 : 2;
}

// ln θ(r) in energy row `row`, interpolated log-log between the angles at nodes P(d) and
// P(d + 1): the exponent of exactly LogLogInterpolate(P, P + ΔP, θ(P), θ(P + ΔP), r), from the
// interval's kept logarithm and slope when `kept`. Row entry j holds the angle at node P(j + 1);
// the angle at node 0 is 0 and not stored.
[[gnu::always_inline]] inline double RowLogAngle(const Element_Info& element, int row, int d,
                                                 const NodeLogs& nodes, bool kept, double logR) {
  const auto& angles = element.angleTable[static_cast<std::size_t>(row)];
  const auto node = static_cast<std::size_t>(d);
  const float below = d == 0 ? 0.0f : angles[node - 1];
  const float above = angles[node];
  if (!kept) return LogLogExponent(nodes.low, nodes.high, FastLog(below), FastLog(above), logR);
  Element_Info::AngleInterval& interval =
      element.angleIntervals[static_cast<std::size_t>(row)][node];
  if (!(interval.lowValue == below && interval.highValue == above)) {
    const double logBelow = FastLog(below), logAbove = FastLog(above);
    interval = {below, above, logBelow, (logAbove - logBelow) / (nodes.high - nodes.low)};
  }
  return interval.logLow + interval.slope * (logR - nodes.low);
}

// True when ln of e^y, both rounded as FastExp and FastLog round them, is y itself. e^y comes
// within 0.511 units in the last place, a relative error ε below 1.03 · 2⁻⁵³; its logarithm is
// then y + ε, at most 0.26 of a unit of y once |y| ≥ 2, and a logarithm within 0.52 of a unit
// cannot round that to another double than y. Below 700 in size e^y is a normal number.
inline bool LogOfExpIsItself(double y) {
  const double size = std::fabs(y);
  return size >= 2.0 && size <= 700.0;
}

// The probability interval [P, P + ΔP] of the node grid in which a draw 1e-6 < r < 0.99999999
// lies: its node index d (at most the last), the logarithms of its ends, and whether the kept
// interval of the tables applies.
struct DrawInterval {
  int d;
  const NodeLogs& nodes;
  bool kept;
};
QUOREL_ALWAYS_INLINE DrawInterval IntervalOfDraw(double r, const NodeLogTable* table = nullptr) {
  // Steps of 0.009 up to 0.9, 0.0016 up to 0.98, 0.0004 up to 1.
  int d;
  int range;
  if (r <= 0.9) {
    d = static_cast<int>(r / 0.009);
    range = 0;
  } else if (r <= 0.98) {
    d = static_cast<int>((r - 0.9) / 0.0016 + 100);
    range = 1;
  } else {
    d = static_cast<int>((r - 0.98) / 0.0004 + 150);
    range = 2;
  }
  const NodeLogs& nodes = table ? NodeLogarithms(range, d, *table) : NodeLogarithms(range, d);
  // A node on the border of two ranges reached from the lower one (r exactly 0.9 or 0.98) has
  // the other range's node probabilities: it is interpolated without the kept intervals.
  const bool kept = d < static_cast<int>(ANGLE_NODE_COUNT) && RangeOfNode(d) == range;
  return {std::min(d, static_cast<int>(ANGLE_NODE_COUNT) - 1), nodes, kept};
}

/// σ (nm²) of the element at E keV, given the tabulation bracket of E and ln E.
QUOREL_ALWAYS_INLINE double Total(const Element_Info& element, double E, EnergyBracket b,
                                  double logE) {
  if (E > MOTT_LIMIT_KEV)
    return element.z == 0 ? VACUUM_CROSS_SECTION : RutherfordTotalCrossSection(element.z, E);
  if (element.z == 0) return VACUUM_CROSS_SECTION;
  const auto& table = element.totalCrossSectionTable;  // units of 0.01 nm²
  if (b.lo == b.hi) return 0.01 * table[b.lo];
  const auto lo = static_cast<std::size_t>(b.lo), hi = static_cast<std::size_t>(b.hi);
  const std::array<double, 26>& logEnergies = LogCrossSectionEnergies();
  Element_Info::TotalInterval& interval = element.totalIntervals[lo];
  if (!(interval.lowValue == table[lo] && interval.highValue == table[hi])) {
    const double logLow = FastLog(table[lo]), logHigh = FastLog(table[hi]);
    interval = {table[lo], table[hi], logLow,
                (logHigh - logLow) / (logEnergies[hi] - logEnergies[lo])};
  }
  // LogLogInterpolate(E_lo, E_hi, σ_lo, σ_hi, E) with its logarithms and slope kept.
  return 0.01 * FastExp(interval.logLow + interval.slope * (logE - logEnergies[lo]));
}

/// The polar scattering angle (radians) on the element, below the Mott limit, from the draw r,
/// given the tabulation bracket of the energy and its logarithm; `logOfDraw()` gives ln r (asked
/// only where the angle is interpolated). `sinePath`, where given, receives which way the
/// angle's sine most likely goes, known from the draw and the energy alone.
template <class LogOfDraw>
QUOREL_ALWAYS_INLINE double AngleOfDraw(const Element_Info& element, EnergyBracket b, double logE,
                                        double r, LogOfDraw logOfDraw,
                                        fastmath::SinePath* sinePath = nullptr) {
  if (sinePath) *sinePath = fastmath::SinePath::Unknown;
  if (r >= 0.99999999) return 3.141592654;
  if (r <= 1e-6) return 0.0;

  const auto [d, nodes, kept] = IntervalOfDraw(r);
  const double logR = logOfDraw();
  const double logLo = RowLogAngle(element, b.lo, d, nodes, kept, logR);
  const double logHi = RowLogAngle(element, b.hi, d, nodes, kept, logR);
  const auto lo = static_cast<std::size_t>(b.lo), hi = static_cast<std::size_t>(b.hi);
  const std::array<double, 26>& logEnergies = LogCrossSectionEnergies();
  const double logEnergyLo = logEnergies[lo], logEnergyHi = logEnergies[hi];
  double degrees;
  // A draw past both rows' wide-angle draws (known as soon as the draw and the energy are, early
  // in a collision) has, but for a table changed since, both exponents past 2, which is checked.
  const bool wide =
      b.lo != b.hi && r >= std::max(element.wideAngleDraw[lo], element.wideAngleDraw[hi]);
  // Past e² degrees the sine of the angle comes from its table; where both rows stay below 7.2
  // degrees, from its Taylor polynomial.
  if (sinePath) {
    *sinePath = wide ? fastmath::SinePath::Table
                : r < std::min(element.smallAngleDraw[lo], element.smallAngleDraw[hi])
                    ? fastmath::SinePath::Taylor
                    : fastmath::SinePath::Unknown;
  }
  if (wide && LogOfExpIsItself(logLo) && LogOfExpIsItself(logHi)) {
    // The rows' angles would only be taken back to their logarithms: both exponentials and
    // both logarithms are skipped (about four deflections in ten).
    degrees = LogLogFromLogs(logEnergyLo, logEnergyHi, logLo, logHi, logE);
  } else {
    const double thetaLo = FastExp(logLo), thetaHi = FastExp(logHi);
    // No logarithmic interpolation from a zero angle: the first interval gives no deflection.
    if (!(thetaLo > 0) || !(thetaHi > 0)) return 0.0;
    degrees = b.lo == b.hi ? thetaLo
                           : LogLogFromLogs(logEnergyLo, logEnergyHi, FastLog(thetaLo),
                                            FastLog(thetaHi), logE);
  }
  return std::clamp(degrees * 3.141592654 / 180, 0.0, 3.141592654);
}

/// The polar scattering angle (radians) on the element at E keV from one draw of `random` (a
/// callable that returns a uniform deviate), given the tabulation bracket of E and ln E.
template <class Random>
QUOREL_ALWAYS_INLINE double Angle(const Element_Info& element, double E, EnergyBracket b,
                                  double logE, const Random& random) {
  if (element.z == 0) return 0.0;
  if (E > MOTT_LIMIT_KEV) return RutherfordAngleOfDraw(random(), element.z, E);
  const double r = random();
  return AngleOfDraw(element, b, logE, r, [r] { return FastLog(r); });
}

}  // namespace mott_interpolation
