// Checks of the backscattering physics, apart from the engine's tracking loop.
//
//   backscatter_physics tables SYMBOL [--data DIR]
//       The element's elastic tables against the partial-wave calculation they come from, at
//       tabulated and in-between energies: total and transport cross sections and the share of
//       deflections past 90°, of the exact distribution and of the tables' angles drawn by the
//       engine's interpolation (on a fine even grid of draws).
//   backscatter_physics eta SYMBOL ENERGY_KEV ELECTRONS [--seed N] [--j-scale F]
//       [--min-energy KEV] [--hard [CUT_KEV]] [--knock-ons] [--data DIR]
//       Backscattering coefficient of the bulk element by a plain loop on the engine's tables.
//
// --data DIR reads the tables from DIR/INT (for tables made with other fields); the default is
// the folder of this program.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "BackscatterLoop.h"
#include "DiracPartialWaves.h"
#include "models/elastic/MottInterpolationInline.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: backscatter_physics tables SYMBOL [--data DIR]\n"
               "       backscatter_physics eta SYMBOL ENERGY_KEV ELECTRONS [--seed N] "
               "[--j-scale F] [--min-energy KEV] [--hard [CUT_KEV]] [--knock-ons] [--data DIR]\n");
  return 2;
}

double Number(const std::string& text, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    throw std::invalid_argument(std::string("not a number for ") + what + ": \"" + text + "\"");
  }
  return value;
}

int Tables(const Element_Info& element) {
  using namespace elastic;
  const double bohrSquared = kBohrNm * kBohrNm;
  std::printf(
      "%s: E (keV) | partial waves: sigma, transport (nm2), P(>90 deg) | tables drawn: "
      "sigma, transport, P(>90 deg) | transport ratio\n",
      element.symbol.data());
  for (double E : {1.0, 2.5, 5.0, 10.0, 12.5, 15.0, 17.5, 20.0, 22.5, 25.0, 30.0}) {
    const AtomicField field(element.z, HartreeFromKeV(E), true);
    const PhaseShifts shifts = ComputePhaseShifts(field, {1e-9, 1e-7, 1.0, 1e-11, 20000});
    const AngularDistribution d = ComputeDistribution(shifts, 6001);
    double transport = 0.0, backward = 0.0;
    for (std::size_t i = 1; i < d.theta.size(); ++i) {
      const auto g = [&](std::size_t k) {
        return d.dcs[k] * std::sin(d.theta[k]) * (1 - std::cos(d.theta[k]));
      };
      transport += 0.5 * (d.theta[i] - d.theta[i - 1]) * (g(i - 1) + g(i));
      if (d.theta[i - 1] < kPi / 2 && d.theta[i] >= kPi / 2) backward = 1 - d.cumulative[i];
    }
    transport *= 2 * kPi * bohrSquared;
    const EnergyBracket bracket = BracketEnergy(E);
    const double logE = std::log(E);
    const int draws = 2000000;
    double drawnTransport = 0.0, drawnBackward = 0.0;
    for (int i = 0; i < draws; ++i) {
      const double u = (i + 0.5) / draws;
      const double theta =
          mott_interpolation::AngleOfDraw(element, bracket, logE, u, [u] { return std::log(u); });
      drawnTransport += 1 - std::cos(theta);
      drawnBackward += theta > kPi / 2;
    }
    const double sigma = mott_interpolation::Total(element, E, bracket, logE);
    drawnTransport *= sigma / draws;
    std::printf("%5.1f | %.4e %.4e %.5f | %.4e %.4e %.5f | %.4f\n", E,
                d.sigmaPartialWaves * bohrSquared, transport, backward, sigma, drawnTransport,
                drawnBackward / draws, drawnTransport / transport);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return Usage();
    std::vector<std::string> positional;
    backscatter::LoopOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      const bool hasValue = i + 1 < args.size();
      if (a == "--data" && hasValue) {
        SetProgramDirectory(args[++i]);
      } else if (a == "--seed" && hasValue) {
        options.seed = static_cast<std::uint64_t>(Number(args[++i], "--seed"));
      } else if (a == "--j-scale" && hasValue) {
        options.ionisationScale = Number(args[++i], "--j-scale");
      } else if (a == "--min-energy" && hasValue) {
        options.minimumEnergy = Number(args[++i], "--min-energy");
      } else if (a == "--hard") {
        options.hardCollisions = true;
        if (hasValue && args[i + 1].rfind("--", 0) != 0) {
          options.hardCut = Number(args[++i], "--hard");
        }
      } else if (a == "--knock-ons") {
        options.knockOns = true;
      } else if (a.rfind("--", 0) == 0) {
        return Usage();
      } else {
        positional.push_back(a);
      }
    }
    if (positional.size() < 2) return Usage();
    const std::string& command = positional[0];
    const std::string& symbol = positional[1];
    const auto simulation = BuildLayeredSimulation({{symbol, symbol, 0, 1e6}}, QuickRunSettings{});
    const Region& region = *simulation->regions.begin();
    const Element_Info& element = *region.elements.begin();
    if (command == "tables" && positional.size() == 2) return Tables(element);
    if (command != "eta" || positional.size() != 4) return Usage();
    options.beamEnergy = Number(positional[2], "the energy");
    const double electrons = Number(positional[3], "the electrons");
    if (!(electrons >= 1 && electrons <= 1e12)) {
      throw std::invalid_argument("the electrons must number 1 to 10^12");
    }
    options.electrons = static_cast<long>(electrons);
    const backscatter::LoopResult r = backscatter::RunLoop(element, region.density, options);
    std::printf("%s %g keV, %ld electrons: eta %.4f +- %.4f", symbol.c_str(), options.beamEnergy,
                r.electrons, r.Eta(), r.StandardError());
    if (options.knockOns) {
      std::printf(", knock-ons %.4f, with them %.4f", double(r.knockOnsOut) / double(r.electrons),
                  r.EtaWithKnockOns());
    }
    std::printf("\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "backscatter_physics: %s\n", e.what());
    return 1;
  }
}
