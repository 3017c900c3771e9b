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

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "boost_logging/Logging.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "runner/ExportCommand.h"
#include "runner/HeadlessHost.h"
#include "runner/InfoCommand.h"
#include "runner/NewCommand.h"
#include "simulation/Batch.h"
#include "simulation/DocumentCore.h"
#include "simulation/DocumentFile.h"
#include "simulation/QuickRun.h"
#include "simulation/RunDriver.h"
#include "simulation/simul.h"

namespace {

struct DemoOptions {
  long electrons = 2000;
  double energyKeV = 20.0;
  int seed = 1;
  int model = 0;  // elastic model code: Mott cross sections interpolated in data/INT
};

constexpr const char* kModelNames[] = {"mott", "varnet", "browning", "rutherford"};
constexpr const char* kModelLabels[] = {
    "Mott by Interpolation", "Mott by Equation (Varnet and Lisske)",
    "Mott by Equation (Browning [1994])", "Rutherford (Suggested by Murata)"};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: rozudorod-run new OUT.sim --layer FORMULA:THICKNESS_NM[:DENSITY]... [--substrate]\n"
      "         [--grains --grain-thickness NM] [--energy KEV | --energies START:END:STEP]\n"
      "         [--electrons N] [--tilt DEG] [--beam-radius NM] [--line-scan FROM:TO:STEP]\n"
      "         [--min-energy KEV] [--take-off DEG] [--no-xray] [--no-depos] [--no-histograms]\n"
      "         [--elastic mott-interpolation|mott-equation|browning|rutherford]\n"
      "         [--energy-loss joy-luo|bethe] [--potential joy-luo|berger-seltzer|ph]\n"
      "         [--rng press|twister] [--direction soum|varnet]\n"
      "         [--ionisation pouchou|brown-powell|casnati|gryzinsky|jakoby]\n"
      "  Writes a settings file (layers top first; without a density it is derived from the\n"
      "  elements).\n"
      "usage: rozudorod-run info FILE [--json]\n"
      "  Prints a file's settings, sample and points (as one JSON object with --json).\n"
      "usage: rozudorod-run export FILE --point I WHAT --out PATH\n"
      "  Writes one result of point I (from 0) as text; WHAT is histogram:TITLE (for example\n"
      "  histogram:\"Backscattered Energy\"), xray:SYMBOL, xray-radial:SYMBOL, depos,\n"
      "  be-by-position or trajectories.\n"
      "usage: rozudorod-run run FILE.sim|FOLDER... [--seed N] [--electrons N] [--threads N]\n"
      "                            [--stats]\n"
      "       rozudorod-run run --resume FILE.quo.bak [--threads N] [--stats]\n"
      "  Runs each settings file (a folder: every *.sim below it) through the run driver and\n"
      "  saves FILE.quo beside it; --seed and --electrons override the file. --resume\n"
      "  continues an interrupted run from its backup and completes it. --stats prints the\n"
      "  electrons and elastic collisions per second and the peak memory of each file.\n"
      "  --threads N shares each point's electrons among N threads, each with its own random\n"
      "  stream derived from the seed: the results agree with a sequential run statistically,\n"
      "  not bit for bit (--threads 1, the default, is the sequential run).\n"
      "usage: rozudorod-run demo [--electrons N] [--energy KEV] [--seed S] [--model NAME]\n"
      "  Tracks N electrons (default 2000) of KEV keV (default 20) through a 50 nm gold film\n"
      "  on a silicon substrate and prints what happened. NAME is the elastic model:\n"
      "  mott (default; tabulated Dirac partial-wave cross sections from the INT folder),\n"
      "  varnet, browning or rutherford.\n",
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

int ParseModel(const char* text) {
  for (int code = 0; code < 4; ++code) {
    if (std::strcmp(text, kModelNames[code]) == 0) return code;
  }
  throw std::invalid_argument(
      std::string("--model needs mott, varnet, browning or rutherford, not \"") + text + "\"");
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
      options.seed = static_cast<int>(ParseNumber(option, value, -2147483647.0, 2147483647.0));
    } else if (option == "--model") {
      options.model = ParseModel(value);
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  return options;
}

int RunDemo(const DemoOptions& options) {
  QuickRunSettings settings;
  settings.totalCrossSectionModel = options.model;
  settings.partialCrossSectionModel = options.model;
  settings.seed = options.seed;
  auto first = BuildLayeredSimulation(
      {{"Gold film", "Au", 0.0, 50.0}, {"Silicon substrate", "Si", 0.0, 0.0}}, settings);
  first->startEnergy = options.energyKeV;
  first->electronCount = static_cast<int>(options.electrons);
  first->trajectoryRetention = 0;

  // The point runs through the run driver, tick by tick, as in the desktop application.
  DocumentCore document(std::move(first));
  HeadlessHost host(::isatty(STDERR_FILENO) != 0, &document);
  RunDriver driver(document, host);
  const auto start = std::chrono::steady_clock::now();
  driver.Run();
  host.Drive(driver);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (document.PointCount() < 1) return 1;
  const Simulation& point = *document.First().next;

  const double n = point.electronsSimulated;
  const double eta = point.backscatterCoefficient;
  std::printf("Quorel demonstration run\n");
  std::printf("Sample: 50 nm gold film on a silicon substrate\n");
  std::printf("Models: %s, Joy and Luo [1989] stopping power, Press et al. [1986] generator\n",
              kModelLabels[options.model]);
  std::printf("Beam: %g keV, radius %g nm, tilt %g deg, %d electrons, seed %d\n", point.beamEnergy,
              point.beamRadius, point.tiltDegrees, point.electronsSimulated, options.seed);
  std::printf("Backscattered: %.0f (%.2f %% +/- %.2f %%)\n", point.backscatteredCount, 100 * eta,
              100 * std::sqrt(eta * (1 - eta) / n));
  if (point.backscatteredEnergyHistogram) {
    double mean = 0.0;
    const Distribution& energies = *point.backscatteredEnergyHistogram;
    for (int i = 0; i < energies.BinCount(); ++i) {
      mean += energies.values[static_cast<std::size_t>(i)] *
              (energies.ValueOfBin(i) + energies.ValueOfBin(1) / 2);
    }
    std::printf("Mean energy of backscattered electrons: %.2f keV\n", mean);
  }
  if (point.maxDepthHistogram) {
    const Distribution& depths = *point.maxDepthHistogram;
    double mean = 0.0;
    for (int i = 0; i < depths.BinCount(); ++i) {
      mean += depths.values[static_cast<std::size_t>(i)] * depths.ValueOfBin(i);
    }
    std::printf("Mean maximum depth of the other electrons: %.1f nm\n", mean);
  }
  std::printf("Deepest point reached: %.1f nm\n", point.maxZ);
  std::printf("Electrons per second: %.0f\n", seconds > 0 ? n / seconds : 0.0);
  return 0;
}

struct RunOptions {
  std::vector<std::string> inputs;
  std::string resume;
  bool hasSeed = false;
  int seed = 0;
  int electrons = 0;
  int threads = 1;
  bool stats = false;
};

RunOptions ParseRun(int argc, char** argv) {
  RunOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stats") {
      options.stats = true;
    } else if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "--seed") {
        options.hasSeed = true;
        options.seed = static_cast<int>(ParseNumber(arg, value, -2147483647.0, 2147483647.0));
      } else if (arg == "--electrons") {
        options.electrons = static_cast<int>(ParseNumber(arg, value, 1, 1e9));
      } else if (arg == "--threads") {
        options.threads = static_cast<int>(ParseNumber(arg, value, 1, 256));
      } else if (arg == "--resume") {
        options.resume = value;
      } else {
        throw std::invalid_argument("unknown option " + arg);
      }
    } else {
      options.inputs.push_back(arg);
    }
  }
  if (options.inputs.empty() == options.resume.empty()) {
    throw std::invalid_argument("give settings files or folders, or --resume FILE.quo.bak");
  }
  return options;
}

// Runs one document to the end of its series and saves FILE.quo; false on any failure.
bool RunDocument(const std::string& file, bool resume, const RunOptions& options) {
  DocumentCore document;
  auto show = [&](const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "rozudorod-run: %s: %s: %s\n", file.c_str(), caption.c_str(),
                 text.c_str());
  };
  LoadReport report;
  const int code = LoadDocumentFile(file, document, show, &report);
  if (code != 0) {
    std::fprintf(stderr, "rozudorod-run: %s: %s\n", file.c_str(),
                 code < 0 ? "cannot open the file" : "not a readable simulation file");
    return false;
  }
  if (report.Damaged()) {  // resuming would silently drop the points that could not be read
    std::fprintf(stderr, "rozudorod-run: %s: %s; not run\n", file.c_str(),
                 report.Describe().c_str());
    return false;
  }
  Simulation& first = document.First();
  if (resume) {
    // FILE.quo.bak belongs to FILE.quo.
    const std::string& path = document.path;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bak") == 0) {
      document.path = path.substr(0, path.size() - 4);
    }
  } else {
    if (options.electrons > 0) first.electronCount = options.electrons;
    if (options.hasSeed) {
      // The shared generators restart from the given seed.
      ResetRandomGenerators();
      first.seed = options.seed;
      SelectModels(first);
    }
  }
  HeadlessHost host(::isatty(STDERR_FILENO) != 0, &document);
  RunDriver driver(document, host);
  driver.threads = options.threads;
  driver.backupWriter = [](DocumentCore& d, const std::string& path) { WriteBackupFile(d, path); };
  const auto started = std::chrono::steady_clock::now();
  const int electronsBefore = first.next ? first.next->electronsSimulated : 0;
  driver.Run();
  host.Drive(driver);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (document.PointCount() < 1 || first.status != 'f') {
    std::fprintf(stderr, "rozudorod-run: %s: the simulation did not run\n", file.c_str());
    return false;
  }
  if (document.path.size() < 4 || document.path.compare(document.path.size() - 4, 4, ".quo") != 0) {
    document.path += ".quo";
  }
  SetSaveFlagsForPath(first, document.path);
  std::string error;
  if (!SaveDocumentFile(document, document.path, &error)) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.c_str());
    return false;
  }
  for (Simulation* point = first.next; point; point = point->next) {
    std::printf("%s: %g keV, x %g nm: %d electrons, backscattering coefficient %.6f\n",
                document.path.c_str(), point->beamEnergy, point->beamX, point->electronsSimulated,
                point->backscatterCoefficient);
  }
  if (options.stats) {
    long long electrons = -electronsBefore;
    for (Simulation* point = first.next; point; point = point->next) {
      electrons += point->electronsSimulated;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "stats: %lld electrons, %lld collisions in %.3f s: %.0f electrons/s, %.0f collisions/s, "
        "peak memory %.1f MiB\n",
        electrons, static_cast<long long>(driver.collisionsSimulated), seconds,
        seconds > 0 ? electrons / seconds : 0.0,
        seconds > 0 ? driver.collisionsSimulated / seconds : 0.0, usage.ru_maxrss / 1024.0);
  }
  return true;
}

int RunCommand(const RunOptions& options) {
  if (!options.resume.empty()) return RunDocument(options.resume, true, options) ? 0 : 1;
  std::vector<std::string> files;
  for (const std::string& input : options.inputs) {
    if (std::filesystem::is_directory(input)) {
      const std::vector<std::string> found = CollectSettingsFiles(input);
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(input);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "rozudorod-run: no settings file found\n");
    return 1;
  }
  bool allGood = true;
  for (const std::string& file : files) allGood = RunDocument(file, false, options) && allGood;
  return allGood ? 0 : 1;
}

}  // namespace

// Runs a command; a bad option is exit code 2, any other failure 1, each with its message.
template <class Command>
int Guarded(Command command) {
  try {
    return command();
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rozudorod-run: %s\n", error.what());
    return 1;
  }
}

int main(int argc, char** argv) {
  // Runners side by side in one folder (GNU Parallel, a job array) keep separate logs.
  quorel::logging::SetLogFileStem("rozudorod-run_" + std::to_string(::getpid()));
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "new") == 0) return NewCommand(argc, argv);
  if (std::strcmp(argv[1], "info") == 0) return InfoCommand(argc, argv);
  if (std::strcmp(argv[1], "export") == 0) return ExportCommand(argc, argv);
  if (std::strcmp(argv[1], "run") == 0) {
    return Guarded([&] { return RunCommand(ParseRun(argc, argv)); });
  }
  if (std::strcmp(argv[1], "demo") == 0) {
    return Guarded([&] { return RunDemo(ParseDemo(argc, argv)); });
  }
  std::fprintf(stderr, "rozudorod-run: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
