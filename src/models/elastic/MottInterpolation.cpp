// Mott cross sections interpolated in the element's tables: the total cross section log-log in
// energy, the scattering angle log-log in cumulative probability and then in energy.
#include <algorithm>
#include <cmath>

#include "models/Element.h"
#include "models/FastMath.h"
#include "models/elastic/ElasticCommon.h"
#include "models/elastic/ElasticModels.h"
#include "simulation/simul.h"

namespace {

// ln P and ln(P + ΔP) of the probability node interval d in each of the three ranges of the
// node grid (steps of 0.009 up to 0.9, 0.0016 up to 0.98, 0.0004 up to 1), computed from the
// same expressions as the draw below.
struct NodeLogs {
  double low, high;
};
const NodeLogs& NodeLogarithms(int range, int d) {
  static const auto tables = [] {
    std::array<std::array<NodeLogs, 201>, 3> t{};
    for (int k = 0; k <= 200; ++k) {
      const auto i = static_cast<std::size_t>(k);
      double p = 0.009 * k, dp = 0.009;
      t[0][i] = {FastLog(p), FastLog(p + dp)};
      p = 0.9 + 0.0016 * (k - 100);
      dp = 0.0016;
      t[1][i] = {FastLog(p), FastLog(p + dp)};
      p = 0.98 + 0.0004 * (k - 150);
      dp = 0.0004;
      t[2][i] = {FastLog(p), FastLog(p + dp)};
    }
    return t;
  }();
  return tables[static_cast<std::size_t>(range)][static_cast<std::size_t>(std::clamp(d, 0, 200))];
}

}  // namespace

double MottInterpolationTotal(const Simulation&, const Region&, const Element_Info& element,
                              double E) {
  if (E > MOTT_LIMIT_KEV)
    return element.z == 0 ? VACUUM_CROSS_SECTION : RutherfordTotalCrossSection(element.z, E);
  if (element.z == 0) return VACUUM_CROSS_SECTION;
  const auto& table = element.totalCrossSectionTable;  // units of 0.01 nm²
  const EnergyBracket b = BracketEnergy(E);
  if (b.lo == b.hi) return 0.01 * table[b.lo];
  const auto lo = static_cast<std::size_t>(b.lo), hi = static_cast<std::size_t>(b.hi);
  const std::array<double, 26>& logEnergies = LogCrossSectionEnergies();
  return 0.01 *
         LogLogFromLogs(logEnergies[lo], logEnergies[hi],
                        CachedLog(table[lo], element.logTotalSource[lo], element.logTotal[lo]),
                        CachedLog(table[hi], element.logTotalSource[hi], element.logTotal[hi]),
                        LogOfEnergy(E));
}

double MottInterpolationAngle(Simulation& simulation, const Region&, const Element_Info& element,
                              double E) {
  if (element.z == 0) return 0.0;
  if (E > MOTT_LIMIT_KEV) return RutherfordScatteringAngle(simulation, element.z, E);
  const double r = simulation.randomFn(simulation);
  if (r >= 0.99999999) return 3.141592654;
  if (r <= 1e-6) return 0.0;

  // Probability interval [P, P + ΔP] of the node grid: steps of 0.009 up to 0.9, 0.0016 up to
  // 0.98, 0.0004 up to 1.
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
  const NodeLogs& nodes = NodeLogarithms(range, d);
  d = std::min(d, static_cast<int>(ANGLE_NODE_COUNT) - 1);

  const EnergyBracket b = BracketEnergy(E);
  // The logarithms of the node probabilities, of r and of the tabulated angles are taken once
  // and kept; the interpolation is then exactly LogLogInterpolate(P, P + ΔP, θ(P), θ(P + ΔP), r).
  const double logR = FastLog(r);
  const auto node = static_cast<std::size_t>(d);
  auto rowAngle = [&](int row) {
    const auto index = static_cast<std::size_t>(row);
    const auto& angles = element.angleTable[index];
    auto& sources = element.logAngleSource[index];
    auto& logs = element.logAngle[index];
    // Row entry j holds the angle at node P(j + 1); the angle at node 0 is 0 and not stored.
    const double below = d == 0 ? 0.0 : angles[node - 1];
    const double above = angles[node];
    const double logBelow =
        d == 0 ? FastLog(0.0) : CachedLog(below, sources[node - 1], logs[node - 1]);
    return LogLogFromLogs(nodes.low, nodes.high, logBelow,
                          CachedLog(above, sources[node], logs[node]), logR);
  };
  const double thetaLo = rowAngle(b.lo);
  const double thetaHi = rowAngle(b.hi);
  // No logarithmic interpolation from a zero angle: the first interval gives no deflection.
  if (!(thetaLo > 0) || !(thetaHi > 0)) return 0.0;
  const std::array<double, 26>& logEnergies = LogCrossSectionEnergies();
  const double degrees = b.lo == b.hi
                             ? thetaLo
                             : LogLogFromLogs(logEnergies[static_cast<std::size_t>(b.lo)],
                                              logEnergies[static_cast<std::size_t>(b.hi)],
                                              FastLog(thetaLo), FastLog(thetaHi), LogOfEnergy(E));
  return std::clamp(degrees * 3.141592654 / 180, 0.0, 3.141592654);
}
