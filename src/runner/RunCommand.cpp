/*
 * Implements the `run` command. RunFiles checks the inputs, expands folders into settings files,
 * refuses two inputs that would write one results file, and runs each file in order through
 * RunDocument. RunDocument loads a document, settles its seed and results path, and drives a
 * RunDriver through a HeadlessHost until the run ends or the interruption flag is set. It then
 * saves the results or, if interrupted, a backup that --resume continues. InterruptionHandlers
 * covers the whole batch, and its handlers only set the shared flag that the host polls. An
 * interruption stops the batch with exit code 128 plus the signal number.
 */
#include "runner/RunCommand.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "boost_logging/Logging.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "runner/HeadlessHost.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/NewSettings.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/Batch.h"
#include "simulation/run/RunDriver.h"
#include "simulation/tracking/LaneTracking.h"

namespace {

// CLI11 fills this; a seed or electron count of 0 means the option was not given, since their
// validators only accept values from 1.
struct RunOptions {
  std::vector<std::string> inputs;
  std::string resume;
  long long seed = 0;
  double electrons = 0;
  int threads = 1;
  bool lanes = false;
  double backupMinutes = -1;  // -1: the file's own interval
  bool stats = false;
};

// The signal that asked the run to stop (SIGINT or SIGTERM), 0 while none did.
volatile std::sig_atomic_t interruption = 0;

// Only stores the signal number, as a handler may write a volatile sig_atomic_t; a second signal
// overwrites the first.
void NoteInterruption(int signal) {
  interruption = signal;
}

// Between ticks the runner looks at `interruption`; the handlers only note the signal.
class InterruptionHandlers {
 public:
  // sa_flags stays 0 from value-initialisation, so SA_RESTART is not set, and a blocking system
  // call that the signal interrupts returns EINTR instead of resuming.
  InterruptionHandlers() {
    struct sigaction action {};
    action.sa_handler = &NoteInterruption;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  // Restores the previous actions, so SIGINT and SIGTERM behave as before once the batch is over.
  ~InterruptionHandlers() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  // Copying is deleted so the saved actions are restored exactly once.
  InterruptionHandlers(const InterruptionHandlers&) = delete;
  InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

enum class Outcome { Done, Failed, Interrupted };

// Runs one document to the end of its series and saves its results file.
Outcome RunDocument(const std::string& file, bool resume, const RunOptions& options) {
  // With `resume` set, `file` is a backup, and the results path comes from the backup's name
  // rather than from a settings file.
  DocumentCore document;
  auto show = [&](const std::string& text, const std::string& caption) {
    Complain(file + ": " + caption + ": " + text);
  };
  LoadReport report;
  // A negative code means the file could not be opened; any other non-zero code means it could not
  // be read as a simulation.
  const int code = LoadDocumentFile(file, document, show, &report);
  if (code != 0) {
    Complain(file + ": " + (code < 0 ? "cannot open the file" : "not a readable simulation file"));
    return Outcome::Failed;
  }
  if (report.Damaged()) {  // resuming would silently drop the points that could not be read
    Complain(file + ": " + report.Describe() + "; not run");
    return Outcome::Failed;
  }
  Simulation& first = document.First();
  std::string results;
  int seed = 0;
  if (resume) {
    // FILE.quo.bak belongs to FILE.quo; the run goes on with the generator where the file has it.
    const std::string& path = document.path;
    // "run.quo.bak" gives "run.quo"; a path not ending in ".bak" falls back to ResultsPathFor of
    // the loaded path.
    results = path.size() > 4 && path.compare(path.size() - 4, 4, ".bak") == 0
                  ? path.substr(0, path.size() - 4)
                  : ResultsPathFor(path);
    document.path = results;
    // On resume, the seed is read back from microReserved, where the first run stored it.
    seed = static_cast<int>(first.microReserved);
  } else {
    results = ResultsPathFor(file);
    if (options.electrons > 0) first.electronCount = static_cast<int>(options.electrons);
    // The seed: the command line's, else the settings file's, else a fresh one. It is kept in
    // the results file, so that the run can be repeated exactly.
    seed = options.seed != 0 ? static_cast<int>(options.seed)
           : first.microReserved >= 1 && first.microReserved <= 2147483647.0
               ? static_cast<int>(first.microReserved)
               : FreshSeed();
    // Both fields take the seed, so the saved results carry it, and a later resume reads it from
    // microReserved.
    first.seed = seed;
    first.microReserved = seed;
    // Called only on a fresh run; the resume branch does not call it.
    SelectModels(first);
  }
  // The default of -1 keeps the file's interval; the validator allows 0 to 100000.
  if (options.backupMinutes >= 0) first.backupMinutes = static_cast<int>(options.backupMinutes);
  // Nothing is simulated that could not be saved.
  std::string error;
  if (!CanCreateFileIn(results, &error)) {
    Complain(file + ": " + error + "; not run");
    return Outcome::Failed;
  }
  QUOREL_LOG(info) << "Running " << file << " with seed " << seed << " into " << results;

  HeadlessHost host(::isatty(STDERR_FILENO) != 0);
  RunDriver driver(document, host);
  driver.threads = options.threads;
  // The lane generator is seeded from the same seed, so a --lanes run repeats for a given seed.
  if (options.lanes) {
    driver.lanes = kLaneWidth;
    driver.laneSeed = static_cast<std::uint32_t>(seed);
  }
  const std::string backup = results + ".bak";
  driver.backupWriter = [](DocumentCore& d, const std::string& path) { WriteBackupFile(d, path); };
  const auto started = std::chrono::steady_clock::now();
  // The first point's electrons simulated before this call are subtracted in the stats, so a
  // resumed run is not credited with them; only the first point's earlier count is taken.
  const int electronsBefore = first.next ? first.next->electronsSimulated : 0;
  driver.Run();
  // Drive returns false when the predicate stopped it, that is, once a signal has set
  // `interruption`.
  const bool finished = host.Drive(driver, [] { return interruption != 0; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!finished) {
    // The run as it stands goes to the backup, from which --resume finishes it.
    document.path = results;
    if (WriteBackupFile(document, backup)) {
      Complain(file + ": interrupted; the run so far is in " + backup +
               " (finish it with: rozudorod-run run --resume " + backup + ")");
    } else {
      Complain(file + ": interrupted, and the backup " + backup + " could not be written");
    }
    return Outcome::Interrupted;
  }
  // No points, or a status other than 'f' on the first simulation, counts as a run that did not
  // happen, and nothing is saved.
  if (document.PointCount() < 1 || first.status != 'f') {
    Complain(file + ": the simulation did not run");
    return Outcome::Failed;
  }
  document.path = results;
  SetSaveFlagsForPath(first, results);
  if (!SaveDocumentFile(document, results, &error)) {
    Complain(error);
    return Outcome::Failed;
  }
  std::error_code ignored;
  std::filesystem::remove(backup, ignored);  // the finished results make the backup stale
  // The error is binomial, sqrt(eta(1-eta)/n): eta 0.3 and n 10000 give sqrt(0.21/10000) ≈
  // 0.00458, and a point with no electrons shows 0.
  for (Simulation* point = first.next; point; point = point->next) {
    const double n = point->electronsSimulated;
    const double eta = point->backscatterCoefficient;
    std::printf(
        "%s: %g keV, x %g nm: %d electrons, backscattering coefficient %.6f +- %.6f, "
        "seed %d\n",
        results.c_str(), point->beamEnergy, point->beamX, point->electronsSimulated, eta,
        n > 0 ? std::sqrt(eta * (1 - eta) / n) : 0.0, seed);
  }
  if (options.stats) {
    // The count starts negative so that, after the loop, it holds only the electrons simulated in
    // this call.
    long long electrons = -electronsBefore;
    for (Simulation* point = first.next; point; point = point->next) {
      electrons += point->electronsSimulated;
    }
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB; it is the whole process's
    // peak, so later files in a batch never report less than earlier ones.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "stats: %lld electrons, %lld collisions in %.3f s: %.0f electrons/s, %.0f collisions/s, "
        "peak memory %.1f MiB\n",
        electrons, static_cast<long long>(driver.collisionsSimulated), seconds,
        seconds > 0 ? electrons / seconds : 0.0,
        seconds > 0 ? driver.collisionsSimulated / seconds : 0.0, usage.ru_maxrss / 1024.0);
  }
  return Outcome::Done;
}

// Exactly one of the two must be given: input files, or --resume; both or neither is a bad option.
int RunFiles(const RunOptions& options) {
  if (options.inputs.empty() == options.resume.empty()) {
    throw std::invalid_argument("give settings files or folders, or --resume FILE.quo.bak");
  }
  InterruptionHandlers handlers;
  // Done gives 0 and Failed gives kExitBadFile; an interruption gives 128 plus the signal, so
  // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  auto exitCode = [](Outcome outcome) {
    if (outcome != Outcome::Interrupted) return outcome == Outcome::Done ? 0 : kExitBadFile;
    return 128 + static_cast<int>(interruption);
  };
  if (!options.resume.empty()) return exitCode(RunDocument(options.resume, true, options));
  std::vector<std::string> files;
  for (const std::string& input : options.inputs) {
    // A folder is replaced by the settings files CollectSettingsFiles finds under it; any other
    // input is taken as a file, even if it does not exist, and fails later when loaded.
    if (std::filesystem::is_directory(input)) {
      const std::vector<std::string> found = CollectSettingsFiles(input);
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(input);
    }
  }
  if (files.empty()) {
    Complain("no settings file found");
    return kExitBadFile;
  }
  // Two inputs must never write one results file.
  std::set<std::string> outputs;
  // Paths are compared after weakly_canonical and lexically_normal, so "a.sim" and "./a.sim" clash
  // even though the results file may not exist yet; the clash is found before any run starts.
  for (const std::string& file : files) {
    const std::string results =
        std::filesystem::weakly_canonical(ResultsPathFor(file)).lexically_normal().string();
    if (!outputs.insert(results).second) {
      throw std::invalid_argument("two of the inputs would write the same results file " +
                                  ResultsPathFor(file) + "; rename one");
    }
  }
  bool allGood = true;
  // Files run one after another; a failure is remembered and the batch goes on, but an
  // interruption returns at once.
  for (const std::string& file : files) {
    const Outcome outcome = RunDocument(file, false, options);
    if (outcome == Outcome::Interrupted) return exitCode(outcome);
    allGood = outcome == Outcome::Done && allGood;
  }
  return allGood ? 0 : kExitBadFile;
}

}  // namespace

// The shared_ptr keeps the options alive for the returned callback, which runs after parsing.
RunnerCommand AddRunCommand(CLI::App& runner) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* app = runner.add_subcommand(
      "run",
      "Runs settings files (a folder: every *.sim below it) and saves FILE.quo beside each "
      "(a name without .sim gets .quo appended). Results of a sequential run repeat exactly for "
      "a seed; with --threads N they agree statistically. With --lanes, each electron draws from "
      "its own stream and the results repeat for a seed whatever --threads (sums to rounding "
      "with several threads) and agree statistically with the sequential run. SIGINT or SIGTERM "
      "writes the run so far "
      "to FILE.quo.bak and exits with 130 or 143.");
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // TakeAll overrides the TakeLast default, so every file and folder given is kept.
  app->add_option("FILE", o->inputs, "settings files or folders")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app->add_option("--resume", o->resume, "finish an interrupted run from its backup")
      ->type_name("FILE.quo.bak");
  // The upper bound keeps the seed within int, which RunDocument casts it to.
  app->add_option("--seed", o->seed,
                  "seed of the random numbers (default: the settings file's, else a fresh one, "
                  "printed and kept in the results)")
      ->check(WholeWithin(1, 2147483647));
  app->add_option("--electrons", o->electrons, "electrons per point, instead of the file's")
      ->check(WholeWithin(1, 1e9));
  app->add_option("--threads", o->threads, "threads sharing each point's electrons")
      ->check(WholeWithin(1, 256))
      ->capture_default_str();
  app->add_flag("--lanes", o->lanes,
                "track electrons four at a time in the processor's vector lanes (faster; the "
                "sequential run stays the reference a seed reproduces)");
  app->add_option("--backup-minutes", o->backupMinutes,
                  "minutes between backups to FILE.quo.bak, instead of the file's (0: as often as "
                  "possible)")
      ->check(WholeWithin(0, 100000));
  app->add_flag("--stats", o->stats,
                "print electrons and collisions per second and the peak memory of each file");
  return {app, [o] { return RunFiles(*o); }};
}
