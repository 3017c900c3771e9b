// The cost of the collectors relative to tracking alone, measured in one process: two settings
// files (the same sample and beam, one with every collector off) run tick by tick in turn, a
// fixed number of electrons per tick, so that whatever else the machine is doing slows both
// alike. Prints each file's median time per electron over the ticks and the median of the
// ratios of neighbouring ticks. With THREADS, the second file runs on that many threads (the
// same file twice then gives the speed-up of the threads); with `lanes` after it, with its
// electrons tracked side by side in vector lanes (the same file twice: the lanes' speed-up).
//
//   quorel_collectors_ratio BASELINE.sim OTHER.sim [SECONDS [THREADS [lanes]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulation/io/DocumentFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"
#include "simulation/tracking/LaneTracking.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One document running its first point without end, a tick at a time.
struct Runner {
  DocumentCore document;
  RunObserver host;  // shows nothing
  RunDriver driver{document, host};

  bool Start(const std::string& path, int threads, bool lanes = false) {
    const int code =
        LoadDocumentFile(path, document, [](const std::string&, const std::string&) {});
    if (code != 0) {
      std::fprintf(stderr, "quorel_collectors_ratio: %s: cannot read the settings\n", path.c_str());
      return false;
    }
    document.First().electronCount = 1000000000;
    driver.threads = threads;
    driver.lanes = lanes ? kLaneWidth : 0;
    driver.Run();
    return driver.TimerActive() && document.First().next;
  }

  // Microseconds per electron of one tick of `electrons`.
  double Tick(int electrons) {
    const Simulation& point = *document.First().next;
    const int before = point.electronsSimulated;
    driver.electronsPerTick = electrons;
    const auto start = std::chrono::steady_clock::now();
    driver.OnTimer();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int done = point.electronsSimulated - before;
    return done > 0 ? seconds * 1e6 / done : 0.0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: quorel_collectors_ratio BASELINE.sim OTHER.sim [SECONDS [THREADS "
                 "[lanes]]]\n");
    return 2;
  }
  const double budget = argc > 3 ? std::atof(argv[3]) : 20.0;
  const int threads = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  const bool lanes = argc > 5 && std::string(argv[5]) == "lanes";
  Runner baseline, other;
  if (!baseline.Start(argv[1], 1) || !other.Start(argv[2], threads, lanes)) return 1;

  // Ticks of about a fiftieth of a second each, sized from a first tick of each; on several
  // threads ticks as long as the run driver's own (a third of a second), as each tick starts and
  // joins its workers and merges their results.
  const double tick = threads > 1 ? 3e5 : 2e4;  // µs
  baseline.Tick(200);
  other.Tick(200);
  const int baselineBatch =
      std::max(10, static_cast<int>(tick / std::max(1.0, baseline.Tick(200))));
  const int otherBatch = std::max(10, static_cast<int>(tick / std::max(1.0, other.Tick(200))));

  std::vector<double> baselineTimes, otherTimes, ratios;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget) {
    const double a = baseline.Tick(baselineBatch);
    const double b = other.Tick(otherBatch);
    const double c = baseline.Tick(baselineBatch);
    if (a > 0 && b > 0 && c > 0) {
      baselineTimes.push_back(a);
      otherTimes.push_back(b);
      ratios.push_back(2 * b / (a + c));  // against the baseline ticks on either side
    }
  }
  std::printf("%s: %.2f us/electron (median of %zu ticks)\n", argv[1], Median(baselineTimes),
              baselineTimes.size());
  std::printf("%s: %.2f us/electron (median of %zu ticks)\n", argv[2], Median(otherTimes),
              otherTimes.size());
  const double ratio = Median(ratios);
  if (lanes) {
    std::printf(
        "time per electron, %s in lanes on %d thread(s) over one at a time: %.3f (%.2f x the "
        "electrons per second; median of %zu neighbouring ratios)\n",
        argv[2], threads, ratio, ratio > 0 ? 1 / ratio : 0.0, ratios.size());
  } else if (threads > 1) {
    std::printf(
        "time per electron, %s on %d threads over one: %.3f (%.2f x the electrons per "
        "second; median of %zu neighbouring ratios)\n",
        argv[2], threads, ratio, ratio > 0 ? 1 / ratio : 0.0, ratios.size());
  } else {
    std::printf("time per electron, %s over %s: %.3f (median of %zu neighbouring ratios)\n",
                argv[2], argv[1], ratio, ratios.size());
  }
  return 0;
}
