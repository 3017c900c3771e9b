#include "BackscatterLoop.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/Element.h"
#include "models/elastic/MottInterpolationInline.h"

namespace backscatter {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Avogadro's number × 1e-21: atoms per nm³ from ρ (g/cm³) / A (g/mol).
constexpr double kAvogadroPerNm3 = 602.214076;
// π e⁴ in keV² nm² (e² = 1.439964 eV nm).
constexpr double kPiE4 = kPi * 1.439964e-3 * 1.439964e-3;

struct Shell {
  double binding;  ///< keV
  int electrons;
};

// Electron binding energies of the free atoms (keV; sub-shells of one shell merged at their
// occupation-weighted mean), after J. A. Bearden and A. F. Burr, Rev. Mod. Phys. 39, 125 (1967);
// the valence electrons at a few eV.
const std::map<std::string, std::vector<Shell>>& ShellTable() {
  static const std::map<std::string, std::vector<Shell>> table = {
      {"C", {{0.284, 2}, {0.011, 4}}},
      {"Al", {{1.560, 2}, {0.118, 2}, {0.073, 6}, {0.006, 3}}},
      {"Si", {{1.839, 2}, {0.150, 2}, {0.100, 6}, {0.008, 4}}},
      {"Cu", {{8.979, 2}, {1.097, 2}, {0.939, 6}, {0.122, 2}, {0.076, 6}, {0.002, 11}}},
      {"Ag",
       {{25.514, 2},
        {3.806, 2},
        {3.408, 6},
        {0.719, 2},
        {0.583, 6},
        {0.370, 10},
        {0.095, 2},
        {0.060, 6},
        {0.004, 11}}},
      {"Au",
       {{80.725, 2},
        {14.353, 2},
        {12.524, 6},
        {3.425, 2},
        {2.878, 6},
        {2.240, 10},
        {0.762, 2},
        {0.579, 6},
        {0.342, 10},
        {0.086, 14},
        {0.107, 2},
        {0.063, 6},
        {0.003, 11}}},
  };
  return table;
}

struct Electron {
  double z, cx, cy, cz, energy;
  bool primary;
};

// Deflects the direction by the polar angle θ (cosine and sine given) about the azimuth φ.
void Deflect(Electron& e, double cosTheta, double sinTheta, double phi) {
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double across = std::sqrt(std::max(0.0, 1 - e.cz * e.cz));
  double x, y, z;
  if (across < 1e-10) {
    x = sinTheta * cp;
    y = sinTheta * sp;
    z = e.cz > 0 ? cosTheta : -cosTheta;
  } else {
    x = e.cx * cosTheta + sinTheta * (e.cx * e.cz * cp - e.cy * sp) / across;
    y = e.cy * cosTheta + sinTheta * (e.cy * e.cz * cp + e.cx * sp) / across;
    z = e.cz * cosTheta - across * sinTheta * cp;
  }
  const double norm = std::sqrt(x * x + y * y + z * z);
  e.cx = x / norm;
  e.cy = y / norm;
  e.cz = z / norm;
}

// The non-relativistic Møller cross section per target electron, integrated over transfers W
// from c to E/2 (the faster electron called the primary): the number (∫dσ, nm² with the factor
// πe⁴/E taken out) and the energy (∫W dσ, keV nm² likewise).
double MollerNumber(double E, double c) {
  return (1 / c - 2 / E) + (2 / E - 1 / (E - c)) - std::log((E - c) / c) / E;
}
double MollerEnergy(double E, double c) {
  const double l2 = std::log(2 * (E - c) / E);
  return std::log(E / (2 * c)) + 2 - E / (E - c) - 2 * l2;
}

}  // namespace

double LoopResult::StandardError() const {
  const double eta = Eta();
  return electrons ? std::sqrt(eta * (1 - eta) / double(electrons)) : 0.0;
}

LoopResult RunLoop(const Element_Info& element, double density, const LoopOptions& o) {
  static_assert(MOTT_LIMIT_KEV == 30.0, "the message below names the limit");
  if (!(o.beamEnergy > o.minimumEnergy) || !(o.beamEnergy <= MOTT_LIMIT_KEV)) {
    throw std::invalid_argument(
        "the beam energy must lie above the minimum energy and at most the tables' 30 keV");
  }
  if (o.electrons < 1) throw std::invalid_argument("at least one electron");
  if (!(o.minimumEnergy > 0) || !(o.ionisationScale > 0) || !(o.hardCut > 0)) {
    throw std::invalid_argument(
        "the minimum energy, the J scale and the hard cut must be positive");
  }
  if (o.knockOns && !o.hardCollisions) {
    throw std::invalid_argument("knock-on electrons come from hard collisions: ask for both");
  }
  const std::vector<Shell>* shells = nullptr;
  if (o.hardCollisions) {
    const std::string symbol(element.symbol.data());
    const auto found = ShellTable().find(symbol);
    if (found == ShellTable().end()) {
      throw std::invalid_argument("no shell binding energies for " + symbol);
    }
    shells = &found->second;
  }
  const double atoms = kAvogadroPerNm3 * density / element.atomicWeight;  // per nm³
  const double j = element.ionisationPotential * o.ionisationScale;
  const double k = element.joyLuoK;

  std::mt19937_64 generator(o.seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const auto draw = [&] {
    double u;
    do u = uniform(generator);
    while (u == 0.0);
    return u;
  };

  LoopResult result;
  result.electrons = o.electrons;
  std::vector<Electron> waiting;
  std::vector<double> shellRates(shells ? shells->size() : 0);
  for (long n = 0; n < o.electrons; ++n) {
    waiting.push_back({0.0, 0.0, 0.0, 1.0, o.beamEnergy, true});
    while (!waiting.empty()) {
      Electron e = waiting.back();
      waiting.pop_back();
      for (;;) {
        const double E = e.energy;
        const EnergyBracket bracket = BracketEnergy(E);
        const double logE = std::log(E);
        const double elastic = atoms * mott_interpolation::Total(element, E, bracket, logE);
        double hard = 0.0, hardLoss = 0.0;
        for (std::size_t s = 0; s < shellRates.size(); ++s) {
          const double cut = std::max(o.hardCut, (*shells)[s].binding);
          shellRates[s] = 0.0;
          if (E <= 2 * cut) continue;
          const double factor = atoms * (*shells)[s].electrons * kPiE4 / E;
          shellRates[s] = factor * MollerNumber(E, cut);
          hard += shellRates[s];
          hardLoss += factor * MollerEnergy(E, cut);
        }
        // Joy–Luo: dE/ds = −7.85e-3 ρ Z/(A E) ln(1.166 (E + kJ)/J) keV/nm; the hard collisions
        // take their share out of it.
        const double joyLuo = 0.00785 * density * element.z / element.atomicWeight *
                              std::log(1.166 * (E + k * j) / j) / E;
        const double loss = std::max(0.0, joyLuo - hardLoss);
        double step = -std::log(draw()) / (elastic + hard);
        bool stops = false;
        if (loss > 0 && E - loss * step < o.minimumEnergy) {
          step = (E - o.minimumEnergy) / loss;
          stops = true;
        }
        e.z += step * e.cz;
        e.energy -= loss * step;
        if (e.z < 0) {
          if (e.energy > o.minimumEnergy) ++(e.primary ? result.primariesOut : result.knockOnsOut);
          break;
        }
        if (stops || e.energy <= o.minimumEnergy) break;
        if (draw() * (elastic + hard) < elastic) {
          const double u = draw();
          const double theta = mott_interpolation::AngleOfDraw(
              element, BracketEnergy(e.energy), std::log(e.energy), u, [u] { return std::log(u); });
          Deflect(e, std::cos(theta), std::sin(theta), 2 * kPi * draw());
          continue;
        }
        // A hard collision: the shell in proportion to its rate, the transfer from Møller's law
        // (1/W² sampled, the rest by rejection: 1 + x² − x with x = W/(E − W) lies in [¾, 1]).
        double pick = draw() * hard;
        std::size_t s = 0;
        while (s + 1 < shellRates.size() && (pick -= shellRates[s]) > 0) ++s;
        while (shellRates[s] == 0.0) --s;
        const double cut = std::max(o.hardCut, (*shells)[s].binding);
        const double Ex = e.energy;
        double w;
        for (;;) {
          w = 1 / (1 / cut - draw() * (1 / cut - 2 / Ex));
          const double x = w / (Ex - w);
          if (draw() <= 1 + x * x - x) break;
        }
        const double phi = 2 * kPi * draw();
        Electron knocked = e;
        knocked.primary = false;
        knocked.energy = w - (*shells)[s].binding;
        e.energy = Ex - w;
        // Binary kinematics of two free electrons: cos²θ = (E − W)/E and W/E.
        const double c1 = std::sqrt((Ex - w) / Ex);
        Deflect(e, c1, std::sqrt(std::max(0.0, 1 - c1 * c1)), phi);
        if (o.knockOns && knocked.energy > o.minimumEnergy) {
          const double c2 = std::sqrt(w / Ex);
          Deflect(knocked, c2, std::sqrt(std::max(0.0, 1 - c2 * c2)), phi + kPi);
          waiting.push_back(knocked);
        }
        if (e.energy <= o.minimumEnergy) break;
      }
    }
  }
  return result;
}

}  // namespace backscatter
