#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "boost_logging/Logging.h"

// The probe stands outside any namespace so that its scope name reads "Probe::Run".
constexpr int kFirstInfoLine = __LINE__ + 3;  // the four statements follow on consecutive lines
struct Probe {
  static void Run() {
    QUOREL_LOG(info) << "first info " << 42;
    QUOREL_LOG(info) << "second info " << 2.5;
    QUOREL_LOG(debug) << "hidden debug record";
    QUOREL_LOG(error) << "an error: " << std::string(130, 'x');
  }
};
constexpr int kSecondInfoLine = kFirstInfoLine + 1;
constexpr int kDebugLine = kFirstInfoLine + 2;
constexpr int kErrorLine = kFirstInfoLine + 3;

// Each case runs the program's logging in a child process, as a fresh start of the program
// would: the logger is built on first use, in the child's current folder.
namespace {

namespace fs = std::filesystem;

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorel-logging-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs `body` as a new start of the program inside the test folder.
  void StartProgram(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(3);
      body();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  std::vector<std::string> Lines(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Scope(int line) const {
    return "Probe::Run(" + std::string(__FILE__) + ":" + std::to_string(line) + ")";
  }

  fs::path folder_;
};

TEST_F(LoggingTest, JournalAndErrorLogFollowTheirFormatsAndFilters) {
  StartProgram(&Probe::Run);
  const std::vector<std::string> journal = Lines("rozudorod_logging_debug.log");
  const std::vector<std::string> errors = Lines("rozudorod_logging_error-0.log");
  ASSERT_EQ(journal.size(), 3u) << "info and error records only; debug never reaches a file";
  ASSERT_EQ(errors.size(), 1u);

  const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})";
  const std::string origin = R"( \([^:()]+:[^:()]+:[^:()]+\) )";
  const std::regex journalLine("(\\d{7}) \\| " + stamp + origin +
                               R"(\[(.{7})\] - (.*)\t->\t\{(.*)\})");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(journal[0], match, journalLine)) << journal[0];
  EXPECT_EQ(match[1], "0000001");
  EXPECT_EQ(match[2], "info   ");
  EXPECT_EQ(match[3].str(), "first info 42" + std::string(120 - 13, ' '));
  EXPECT_EQ(match[4], Scope(kFirstInfoLine));

  // Two statements of one function: the same name, each with its own line.
  ASSERT_TRUE(std::regex_match(journal[1], match, journalLine)) << journal[1];
  EXPECT_EQ(match[1], "0000002");
  EXPECT_EQ(match[4], Scope(kSecondInfoLine));

  // A message longer than 120 characters is written whole, then directly the tab and arrow.
  ASSERT_TRUE(std::regex_match(journal[2], match, journalLine)) << journal[2];
  EXPECT_EQ(match[1], "0000004");  // the debug record took a line number of its own
  EXPECT_EQ(match[2], "error  ");
  EXPECT_EQ(match[3].str(), "an error: " + std::string(130, 'x'));
  EXPECT_EQ(match[4], Scope(kErrorLine));

  // The error log: no line number, and the whole scope chain, innermost first.
  const std::regex errorLine(stamp + origin + R"(\[(.{7})\] - (.*)\t->\t\{(.*)\})");
  ASSERT_TRUE(std::regex_match(errors[0], match, errorLine)) << errors[0];
  EXPECT_EQ(match[1], "error  ");
  EXPECT_EQ(match[2].str(), "an error: " + std::string(130, 'x'));
  EXPECT_EQ(match[3].str(), Scope(kErrorLine) + "<-" + Scope(kDebugLine) + "<-" +
                                Scope(kSecondInfoLine) + "<-" + Scope(kFirstInfoLine));
}

TEST_F(LoggingTest, ErrorLogIsKeptAcrossStartsWhileTheJournalIsRewritten) {
  StartProgram([] { QUOREL_LOG(error) << "first start"; });
  StartProgram([] {
    QUOREL_LOG(info) << "second start";
    QUOREL_LOG(error) << "second start failed";
  });
  const std::vector<std::string> errors = Lines("rozudorod_logging_error-0.log");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("first start"), std::string::npos);
  EXPECT_NE(errors[1].find("second start failed"), std::string::npos);
  const std::vector<std::string> journal = Lines("rozudorod_logging_debug.log");
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].rfind("0000001 | ", 0), 0u);
  EXPECT_NE(journal[0].find("second start"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "rozudorod_logging_error-1.log"));
}

TEST_F(LoggingTest, AStartThatLogsNothingForTheFilesLeavesNoFiles) {
  StartProgram([] { QUOREL_LOG(debug) << "below both files' thresholds"; });
  EXPECT_TRUE(fs::is_empty(folder_)) << fs::directory_iterator(folder_)->path();
}

TEST_F(LoggingTest, LogFilesThatCannotBeOpenedLoseRecordsQuietly) {
  // Folders in the way of both files: no process, root included, can open them for writing.
  fs::create_directory(folder_ / "rozudorod_logging_debug.log");
  fs::create_directory(folder_ / "rozudorod_logging_error-0.log");
  StartProgram([] {
    QUOREL_LOG(error) << "nowhere to go";
    QUOREL_LOG(info) << "still running";
  });
  EXPECT_TRUE(fs::is_directory(folder_ / "rozudorod_logging_error-0.log"));
}

TEST(QualifiedName, CutsReturnTypeAndParameters) {
  struct Case {
    const char* signature;
    const char* name;
  };
  static constexpr auto a = quorel::logging::QualifiedName("void Simulation::read(std::istream&)");
  static constexpr auto b = quorel::logging::QualifiedName("Simulation::Simulation()");
  static constexpr auto c = quorel::logging::QualifiedName(
      "std::unique_ptr<Region, std::default_delete<Region> > CopyRegion(const Region&)");
  static constexpr auto d = quorel::logging::QualifiedName("const char* Name() const");
  static constexpr auto e = quorel::logging::QualifiedName("bool Foo::operator()(int) const");
  EXPECT_STREQ(a.text, "Simulation::read");
  EXPECT_STREQ(b.text, "Simulation::Simulation");
  EXPECT_STREQ(c.text, "CopyRegion");
  EXPECT_STREQ(d.text, "Name");
  EXPECT_STREQ(e.text, "Foo::operator()");
}

}  // namespace
