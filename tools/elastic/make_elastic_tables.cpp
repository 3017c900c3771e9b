// Generates the elastic-scattering tables of the "Mott by Interpolation" model: for each element
// the total cross sections at the 26 tabulation energies ("r<symbol>.tot") and the scattering
// angles at the 200 probability nodes ("r<symbol>.r"), by Dirac partial-wave analysis.
//
//   make_elastic_tables [--out FOLDER] [--z Z[,Z…] | --z FIRST-LAST] [--threads N] [--no-exchange]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ElementTables.h"
#include "models/Element.h"
#include "models/ElementTables.h"
#include "models/elastic/ElasticCommon.h"

namespace {

// Parses either a range "FIRST-LAST", which yields every Z from FIRST to LAST and nothing if FIRST
// exceeds LAST, or a comma list; text that atoi cannot read becomes 0, which main then rejects.
std::vector<int> ParseElements(const std::string& text) {
  std::vector<int> list;
  const auto dash = text.find('-');
  if (dash != std::string::npos) {
    const int first = std::atoi(text.substr(0, dash).c_str());
    const int last = std::atoi(text.substr(dash + 1).c_str());
    for (int z = first; z <= last; ++z) list.push_back(z);
    return list;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t comma = text.find(',', start);
    // On the last piece, comma is npos, so the length wraps and substr takes the rest of the text.
    list.push_back(std::atoi(text.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder = "data/INT";
  std::vector<int> elements;
  for (int z = 1; z <= 99; ++z) elements.push_back(z);
  // hardware_concurrency may report 0, so at least one thread is kept.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  elastic::TableOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag that needs a value but comes last falls through to the usage message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue)
      folder = argv[++i];
    else if (arg == "--z" && hasValue)
      elements = ParseElements(argv[++i]);
    else if (arg == "--threads" && hasValue)
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--no-exchange")
      options.exchange = false;
    else if (arg == "--muffin-tin")
      options.muffinTin = true;
    else {
      std::fprintf(stderr,
                   "usage: make_elastic_tables [--out FOLDER] [--z Z,Z,… | --z FIRST-LAST] "
                   "[--threads N] [--no-exchange] [--muffin-tin]\n");
      return 2;
    }
  }
  // Every Z is checked before any work starts, so ElementPropertyTable is only indexed with 1 to
  // 99.
  for (int z : elements) {
    if (z < 1 || z > 99) {
      std::fprintf(stderr, "make_elastic_tables: Z = %d is outside 1 … 99\n", z);
      return 2;
    }
  }
  std::filesystem::create_directories(folder);
  // Heavy elements take longest: start them first so the threads finish together.
  std::sort(elements.rbegin(), elements.rend());
  const std::vector<double> energies(CROSS_SECTION_ENERGIES.begin(), CROSS_SECTION_ENERGIES.end());

  // Each worker claims the next element by atomic post-increment, so every element is computed by
  // exactly one thread.
  std::atomic<std::size_t> nextIndex{0};
  std::atomic<bool> failed{false};
  std::mutex printing;
  const auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    // Once any element fails, workers claim no new elements, but ones already started still
    // finish.
    for (std::size_t i = nextIndex++; i < elements.size() && !failed; i = nextIndex++) {
      const int z = elements[i];
      Element_Info element;
      // At most two characters of the symbol are copied.
      std::strncpy(element.symbol.data(), ElementPropertyTable()[z].symbol, 2);
      try {
        const auto began = std::chrono::steady_clock::now();
        const elastic::ElementTableRows rows = elastic::ComputeElementTables(z, energies, options);
        // Files are written as soon as each element is done, so elements finished before a failure
        // keep their files.
        elastic::WriteElementFiles(folder, element.DataFileStem(), rows);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The lock keeps lines from different threads from interleaving.
        std::lock_guard<std::mutex> lock(printing);
        // Entry 12 of sigma is the one this message labels 1 keV; it is scaled by 0.01 for the nm2
        // figure.
        std::fprintf(stderr, "Z %2d %-2s  sigma(1 keV) %.4e nm2  %.1f s\n", z,
                     element.symbol.data(), rows.sigma[12] * 0.01, seconds);
      } catch (const std::exception& error) {
        // The error is recorded so that main returns 1 after all threads join.
        failed = true;
        std::lock_guard<std::mutex> lock(printing);
        std::fprintf(stderr, "make_elastic_tables: Z = %d failed: %s\n", z, error.what());
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& thread : pool) thread.join();
  std::fprintf(stderr, "%zu elements in %.1f s\n", elements.size(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  // Exit codes are 2 for bad arguments, 1 if any element failed and 0 otherwise.
  return failed ? 1 : 0;
}
