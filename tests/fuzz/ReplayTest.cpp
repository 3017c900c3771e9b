// Every committed fuzz input — the seed corpus and the inputs of every fault the fuzzers found —
// goes through its target again in the normal test suite (under the sanitizers in CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "targets/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

// Pairs a corpus folder name with the target that reads its inputs. The name also labels the test
// instance.
struct Case {
  const char* name;
  Target target;
};

// These names must match the target folders that the corpus writer fills under the output folder.
constexpr Case kTargets[] = {{"simulation_file", &FuzzSimulationFile},
                             {"presets", &FuzzPresets},
                             {"cross_sections", &FuzzCrossSections},
                             {"absorption_tables", &FuzzAbsorptionTables},
                             {"formula", &FuzzFormula},
                             {"composition_library", &FuzzCompositionLibrary}};

class Replay : public ::testing::TestWithParam<Case> {};

// Every file in the corpus and regressions sets of this target must return 0. A missing set folder
// is skipped, but a target with no input at all fails.
TEST_P(Replay, EveryCommittedInputReadsWithoutFault) {
  const Case& c = GetParam();
  int inputs = 0;
  for (const char* set : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(QUOREL_FUZZ_DIR) / set / c.name;
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
      // The trace puts the input's path on any failure raised for this file.
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(c.target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no committed inputs for " << c.name;
}

// Each instance is named after its target folder, such as
// Fuzz/Replay.EveryCommittedInputReadsWithoutFault/formula.
INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(kTargets),
                         [](const auto& target) { return std::string(target.param.name); });

}  // namespace
