// rozudorod-run: the headless runner. For now it offers the demonstration run, which tracks
// electrons through a built-in two-layer sample (a gold film on a silicon substrate).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "runner/DemoPhysics.h"
#include "simulation/Tracking.h"
#include "simulation/simul.h"

namespace {

struct DemoOptions {
  long electrons = 2000;
  double energyKeV = 20.0;
  std::uint64_t seed = 1;
};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: rozudorod-run demo [--electrons N] [--energy KEV] [--seed S]\n"
      "  Tracks N electrons (default 2000) of KEV keV (default 20) through a 50 nm gold film\n"
      "  on a silicon substrate and prints what happened.\n",
      out);
}

double ParseNumber(const std::string& option, const char* text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
    char range[96];
    std::snprintf(range, sizeof range, " needs a number from %g to %g, not \"", low, high);
    throw std::invalid_argument(option + range + text + "\"");
  }
  return value;
}

DemoOptions ParseDemo(int argc, char** argv) {
  DemoOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
    const char* value = argv[++i];
    if (option == "--electrons") {
      options.electrons = static_cast<long>(ParseNumber(option, value, 1, 1e9));
    } else if (option == "--energy") {
      options.energyKeV = ParseNumber(option, value, 0.1, 1000);
    } else if (option == "--seed") {
      options.seed = static_cast<std::uint64_t>(ParseNumber(option, value, 0, 4294967295.0));
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  return options;
}

std::unique_ptr<Element_Info> MakeElement(int z, const char* symbol, double atomicWeight,
                                          double density) {
  auto element = std::make_unique<Element_Info>();
  element->z = z;
  std::strncpy(element->symbol.data(), symbol, 2);
  element->atomicWeight = atomicWeight;
  element->density = density;
  element->weightFraction = 1.0;
  element->atomicFraction = 1.0;
  element->atomCount = 1;
  return element;
}

std::unique_ptr<Region> MakeRegion(const char* name, std::unique_ptr<Element_Info> element) {
  auto region = std::make_unique<Region>();
  region->name = name;
  region->density = element->density;
  region->elements.push_back(std::move(element));
  region->elementCount = 1;
  region->status = 1;
  return region;
}

int RunDemo(const DemoOptions& options) {
  Simulation simulation;
  simulation.generateXRay = 0;
  simulation.regions.push_back(MakeRegion("Gold film", MakeElement(79, "Au", 196.967, 19.3)));
  simulation.regions.push_back(
      MakeRegion("Silicon substrate", MakeElement(14, "Si", 28.086, 2.33)));
  LayOut(simulation, {50.0, 1000.0}, MultiLayer, true, 0.0);
  if (auto problem = Validate(simulation)) {
    std::fprintf(stderr, "rozudorod-run: %s\n", problem->c_str());
    return 1;
  }
  demo::InstallDemoPhysics(simulation, options.seed);
  simulation.beamEnergy = options.energyKeV;
  simulation.beamTheta = simulation.tiltDegrees * 3.141592654 / 180;

  long backscattered = 0, transmitted = 0;
  double collisions = 0.0, depthSum = 0.0, deepest = 0.0, backscatteredEnergy = 0.0;
  Trajectory trajectory;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < options.electrons; ++i) {
    TrajectoryPoint launch;
    Launch(simulation, launch);
    trajectory.points.assign(1, launch);
    Track(simulation, trajectory);
    backscattered += trajectory.backscattered;
    transmitted += trajectory.transmitted;
    collisions += trajectory.collisionCount;
    depthSum += trajectory.maxDepth;
    deepest = std::fmax(deepest, trajectory.maxDepth);
    if (trajectory.backscattered) backscatteredEnergy += trajectory.lastPoint().energy;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double n = static_cast<double>(options.electrons);
  const double eta = backscattered / n;
  std::printf("Quorel demonstration run (textbook screened Rutherford and Joy-Luo physics)\n");
  std::printf("Sample: 50 nm gold film on a silicon substrate\n");
  std::printf("Beam: %g keV, radius %g nm, tilt %g deg, %ld electrons, seed %llu\n",
              options.energyKeV, simulation.beamRadius, simulation.tiltDegrees, options.electrons,
              static_cast<unsigned long long>(options.seed));
  std::printf("Backscattered: %ld (%.2f %% +/- %.2f %%)\n", backscattered, 100 * eta,
              100 * std::sqrt(eta * (1 - eta) / n));
  if (backscattered > 0) {
    std::printf("Mean energy of backscattered electrons: %.2f keV\n",
                backscatteredEnergy / backscattered);
  }
  std::printf("Transmitted: %ld\n", transmitted);
  std::printf("Mean elastic collisions per electron: %.1f\n", collisions / n);
  std::printf("Mean maximum depth: %.1f nm (deepest %.1f nm)\n", depthSum / n, deepest);
  std::printf("Electrons per second: %.0f\n", seconds > 0 ? n / seconds : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "demo") != 0) {
    std::fprintf(stderr, "rozudorod-run: unknown command \"%s\"\n", argv[1]);
    PrintUsage(stderr);
    return 2;
  }
  try {
    return RunDemo(ParseDemo(argc, argv));
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.what());
    return 1;
  }
}
