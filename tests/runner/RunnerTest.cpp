/*
 * Tests the headless simulation runner end to end: each test starts the runner executable named by
 * QUOREL_RUNNER through the shell, fork/exec or posix_spawn inside a fresh temporary folder, then
 * checks its exit code, its stderr text and which files it wrote or left alone. Settings files are
 * built in process with CopperSettings and SaveDocumentFile, and the fixture's Load reads results
 * back with LoadDocumentFile. Two tests drive RunDriver and BatchProcessor directly with a
 * ScriptedHost instead of the executable. The exit codes expected are 0 for success, 1 for a file
 * that cannot be read or run, 2 for bad arguments, and 128 plus the signal number for an
 * interrupted run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "models/Composition.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/run/Batch.h"
#include "simulation/run/RunDriver.h"
#include "support/ScriptedHost.h"

// The headless runner, run as the separate program a script would start.
namespace {

namespace fs = std::filesystem;

// Builds a copper-only sample with 40 electrons at 5 and 10 keV (start 5, end 10, step 5), so a
// run of it yields two points. X-rays and deposition are switched off to keep runs short.
std::unique_ptr<Simulation> CopperSettings() {
  auto s = std::make_unique<Simulation>();
  // Both cross-section models must be set before SelectModels, which works from these fields.
  s->totalCrossSectionModel = s->partialCrossSectionModel = 3;
  SelectModels(*s);
  s->electronCount = 40;
  s->startEnergy = 5.0;
  s->endEnergy = 10.0;
  s->energyStep = 5.0;
  s->multipleEnergies = 1;
  s->generateXRay = 0;
  s->deposEnabled = 0;
  auto region = std::make_unique<Region>();
  region->name = "Copper";
  DefineElementsFromFormula(*region, "Cu", *s, false);
  region->status = 1;
  s->regions.push_back(std::move(region));
  // Lays the single region out as a 100 nm multilayer; the substrate flag is passed as true.
  LayOut(*s, {100}, MultiLayer, true, 0);
  return s;
}

// Writes a settings file; the save flags come from the path, so the target must be named before
// saving.
void WriteSettings(const fs::path& path) {
  DocumentCore document(CopperSettings());
  SetSaveFlagsForPath(document.First(), path.string());
  ASSERT_TRUE(SaveDocumentFile(document, path.string()));
}

// Each test gets its own folder under the temp directory, named with the process id and the test
// name, so parallel test processes and tests never share files.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorel-runner-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what a crashed earlier run with the same pid and name may have left, so stale
    // results cannot satisfy a check.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the runner in the test folder; returns its exit code.
  int Runner(const std::string& arguments) {
    // The folder path is single-quoted for the shell and QUOREL_RUNNER is a string literal spliced
    // in at compile time; stdout and stderr go to out.txt and err.txt in the folder, each
    // overwritten by the next call.
    const std::string command = "cd '" + folder_.string() + "' && '" QUOREL_RUNNER "' " +
                                arguments + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // A runner killed by a signal reports -1, which no expected exit code matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Reads err.txt of the most recent Runner call only, since every call truncates it.
  std::string Errors() const {
    std::ifstream in(folder_ / "err.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  DocumentCore Load(const fs::path& path) {
    DocumentCore document;
    // A nonzero load result is recorded as a failure but the possibly half-filled document is
    // still returned.
    EXPECT_EQ(LoadDocumentFile(path.string(), document), 0) << path;
    return document;
  }

  fs::path folder_;
};

TEST_F(RunnerTest, RunsFilesInOrderAndSavesResultsBesideThem) {
  WriteSettings(folder_ / "a.sim");
  WriteSettings(folder_ / "b.sim");
  ASSERT_EQ(Runner("run a.sim b.sim --electrons 30 --seed 4"), 0) << Errors();
  for (const char* name : {"a.quo", "b.quo"}) {
    DocumentCore document = Load(folder_ / name);
    // Two points for energies 5 and 10 keV; First() holds the settings and the results start at
    // First().next.
    ASSERT_EQ(document.PointCount(), 2) << name;
    // The --electrons 30 option overrides the 40 stored in the settings file.
    EXPECT_EQ(document.First().next->electronsSimulated, 30);
    EXPECT_EQ(document.First().next->next->beamEnergy, 10.0);
    EXPECT_NE(document.First().next->maxDepthHistogram, nullptr);
  }
  // The same seed gives the same results.
  ASSERT_EQ(Runner("run a.sim --electrons 30 --seed 4"), 0);
  // a.quo was just rerun alone with seed 4 while b.quo is from the two-file run, so equal counts
  // show that the seed, not the file order, fixes the random streams.
  EXPECT_EQ(Load(folder_ / "a.quo").First().next->backscatteredCount,
            Load(folder_ / "b.quo").First().next->backscatteredCount);
}

// A results file cut short in its last point: info shows what it read, says the file is
// damaged and fails; export still gives a point that was read whole; a resume refuses it.
TEST_F(RunnerTest, ATruncatedResultsFileIsReportedAsDamaged) {
  // Energies 5:15:5 give three points at 5, 10 and 15 keV.
  ASSERT_EQ(Runner("new e.sim --layer Cu:100 --substrate --energies 5:15:5 --electrons 20 "
                   "--elastic rutherford --no-xray --no-depos"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run e.sim --seed 2"), 0) << Errors();
  const auto size = fs::file_size(folder_ / "e.quo");
  // Cutting 400 bytes off damages only the last point (15 keV), so the reader gets 2 of 3.
  fs::resize_file(folder_ / "e.quo", size - 400);
  EXPECT_EQ(Runner("info e.quo"), 1);
  EXPECT_NE(Errors().find("damaged: read 2 of 3 points"), std::string::npos) << Errors();
  std::ifstream out(folder_ / "out.txt");
  const std::string text{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("Point 1: 10 keV"), std::string::npos) << text;
  // Only points read whole are listed: points 0 and 1 appear, point 2 does not.
  EXPECT_EQ(text.find("Point 2:"), std::string::npos);
  EXPECT_EQ(Runner("info e.quo --json"), 1);
  // Exporting an intact point succeeds with exit 0 but still warns about the damage on stderr.
  EXPECT_EQ(Runner("export e.quo --point 1 trajectories --out t.dat"), 0) << Errors();
  EXPECT_NE(Errors().find("damaged"), std::string::npos);
  EXPECT_EQ(Runner("export e.quo --point 2 trajectories --out t2.dat"), 1);
  EXPECT_NE(Errors().find("there is no point 2 among them"), std::string::npos) << Errors();
  // The resume reads the copy under the backup name, so the damaged results file itself is what is
  // refused.
  fs::copy_file(folder_ / "e.quo", folder_ / "e.quo.bak");
  EXPECT_EQ(Runner("run --resume e.quo.bak"), 1);
  EXPECT_NE(Errors().find("damaged"), std::string::npos) << Errors();
}

TEST_F(RunnerTest, FoldersTakeOnlySettingsFiles) {
  fs::create_directories(folder_ / "tree" / "sub");
  WriteSettings(folder_ / "tree" / "x.sim");
  WriteSettings(folder_ / "tree" / "sub" / "y.sim");
  WriteSettings(folder_ / "tree" / "z.SIM");
  const std::vector<std::string> found = CollectSettingsFiles((folder_ / "tree").string());
  // Sorting by full path puts ".../tree/sub/y.sim" before ".../tree/x.sim" because 's' sorts
  // before 'x'; z.SIM is skipped, so the extension match is case-sensitive.
  ASSERT_EQ(found.size(), 2u);  // sorted by full path
  EXPECT_EQ(fs::path(found[0]).filename(), "y.sim");
  EXPECT_EQ(fs::path(found[1]).filename(), "x.sim");
  ASSERT_EQ(Runner("run tree --electrons 20"), 0) << Errors();
  EXPECT_TRUE(fs::exists(folder_ / "tree" / "x.quo"));
  EXPECT_TRUE(fs::exists(folder_ / "tree" / "sub" / "y.quo"));
  // No results beside z.SIM confirms that the run command uses the same collection rule.
  EXPECT_FALSE(fs::exists(folder_ / "tree" / "z.quo"));
}

TEST_F(RunnerTest, ReportsBadInputWithExitCodes) {
  EXPECT_EQ(Runner("run missing.sim"), 1);
  EXPECT_NE(Errors().find("missing.sim: cannot open the file"), std::string::npos);
  std::ofstream(folder_ / "text.sim") << "not a simulation";
  EXPECT_EQ(Runner("run text.sim"), 1);
  EXPECT_NE(Errors().find("Not a simulation file"), std::string::npos);
  // Argument errors exit with 2 even though a.sim does not exist, so options are checked before
  // any file is opened.
  EXPECT_EQ(Runner("run a.sim --electrons many"), 2);
  EXPECT_NE(Errors().find("--electrons: needs a whole number from 1 to 1000000000"),
            std::string::npos)
      << Errors();
  EXPECT_EQ(Runner("run --frobnicate 1 a.sim"), 2);
  EXPECT_NE(Errors().find("unknown option or argument --frobnicate"), std::string::npos);
  DocumentCore empty;  // a settings file without a sample
  SetSaveFlagsForPath(empty.First(), "empty.sim");
  ASSERT_TRUE(SaveDocumentFile(empty, (folder_ / "empty.sim").string()));
  EXPECT_EQ(Runner("run empty.sim"), 1);
  // A settings file with no regions loads but is refused to run.
  EXPECT_NE(Errors().find("Please create a sample."), std::string::npos);
}

TEST_F(RunnerTest, ResumesAnInterruptedRunFromItsBackup) {
  // A run interrupted after a few ticks of its first point, as its last backup left it.
  DocumentCore document(CopperSettings());
  document.path = (folder_ / "c.sim").string();
  ScriptedHost host;
  RunDriver driver(document, host, host);
  driver.Run();
  // With 5 electrons per tick, two timer calls leave the first point at 10 of its 40 electrons.
  driver.electronsPerTick = 5;
  host.millisecondsPerReading = 300;
  driver.OnTimer();
  driver.OnTimer();
  ASSERT_EQ(driver.State().runningSimulation->electronsSimulated, 10);
  ASSERT_TRUE(WriteBackupFile(document, document.path + ".bak"));  // c.quo.bak

  // The resume must finish the partial first point and then run the second, both up to the 40
  // electrons of the settings.
  ASSERT_EQ(Runner("run --resume c.quo.bak"), 0) << Errors();
  DocumentCore finished = Load(folder_ / "c.quo");
  ASSERT_EQ(finished.PointCount(), 2);
  EXPECT_EQ(finished.First().status, 'f');
  for (Simulation* point = finished.First().next; point; point = point->next) {
    EXPECT_EQ(point->electronsSimulated, 40);
    EXPECT_EQ(point->status, 'f');
  }
}

TEST_F(RunnerTest, NewWritesASettingsFileThatRuns) {
  // Two layers (20 nm carbon, then 100 nm copper with density 8.9 given) over a substrate, three
  // energies and a three-position line scan, so every option family is parsed once.
  ASSERT_EQ(Runner("new film.sim --layer C:20 --layer Cu:100:8.9 --substrate --energies 5:15:5 "
                   "--electrons 25 --tilt 10 --elastic rutherford --rng twister --no-xray "
                   "--no-depos --line-scan 0:20:10"),
            0)
      << Errors();
  DocumentCore settings = Load(folder_ / "film.sim");
  const Simulation& f = settings.First();
  EXPECT_EQ(f.saveTrajectories, 0);
  EXPECT_EQ(f.electronCount, 25);
  EXPECT_EQ(f.tiltDegrees, 10.0);
  EXPECT_EQ(f.totalCrossSectionModel, 3);
  // The test expects --rng twister to be stored as generator 1.
  EXPECT_EQ(f.randomGenerator, 1);
  EXPECT_EQ(f.multipleEnergies, 1);
  EXPECT_EQ(f.endEnergy, 15.0);
  EXPECT_EQ(f.lineScan, 1);
  ASSERT_EQ(f.regions.size(), 2u);
  EXPECT_EQ(f.regions.front()->upperBound, 20.0);
  EXPECT_EQ(f.regions.back()->density, 8.9);
  // The substrate's upper bound is stored as 1e10 nm, so the last region reaches effectively
  // without end.
  EXPECT_EQ(f.regions.back()->upperBound, 1e10);

  ASSERT_EQ(Runner("run film.sim"), 0) << Errors();
  EXPECT_EQ(Load(folder_ / "film.quo").PointCount(), 9);  // 3 energies × 3 positions

  // info --json describes the results file.
  ASSERT_EQ(Runner("info film.quo --json"), 0) << Errors();
  std::ifstream json(folder_ / "out.txt");
  const std::string text{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
  // The JSON output starts with '{' and the loop below only looks for key/value fragments, not for
  // a full parse.
  EXPECT_EQ(text.front(), '{');
  for (const char* piece :
       {"\"startEnergy\":5", "\"electronCount\":25", "\"tiltDegrees\":10", "\"name\":\"C\"",
        "\"symbol\":\"Cu\"", "\"energy_keV\":15", "\"beam_x_nm\":20", "\"electrons\":25",
        "\"backscatter_coefficient\":", "\"generated\":[0.0,0.0,0.0]",
        "\"backscatteredEnergy\":{\"bins\":", "\"title\":\"Backscattered Energy\""}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(Runner("info missing.quo"), 1);

  // The failing new commands below exit 2 and the final check shows bad.sim was never created, so
  // new validates everything before writing.
  EXPECT_EQ(Runner("new bad.sim --layer Xx:10"), 2);
  EXPECT_NE(Errors().find("\"Xx\" is not an element symbol"), std::string::npos) << Errors();
  EXPECT_EQ(Runner("new bad.sim --layer Cu:-3"), 2);
  EXPECT_EQ(Runner("new bad.sim --layer Cu:3 --rng dice"), 2);
  EXPECT_NE(Errors().find("--rng: dice not in {press,twister}"), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(folder_ / "bad.sim"));
}

// Bad invocations and inputs: exit code 2 and a message naming the option (or 1 for a file
// that cannot be read), and nothing written.
TEST_F(RunnerTest, RefusesMeaninglessInputsAndWritesNothing) {
  // One refused invocation: its arguments, the exit code expected and a fragment its stderr must
  // contain.
  struct Case {
    const char* arguments;
    int code;
    const char* message;
  };
  // Every case exits 2 except the export of a file that does not exist, which exits 1, as a read
  // failure.
  const Case cases[] = {
      {"new x.sim --layer Cu:100 --energy 0.04", 2, "--min-energy 0.05 keV must lie below"},
      {"new x.sim --layer Cu:100 --energy 5 --min-energy 6", 2, "--min-energy 6 keV must lie"},
      {"new x.sim --layer Cu:100 --tilt 90", 2, "--tilt: needs a number above -90 and below 90"},
      {"new x.sim --layer Cu:100 --take-off 0", 2, "--take-off: needs a number above 0"},
      {"new x.sim --layer Cu:100 --take-off 95", 2, "--take-off: needs a number above 0"},
      {"new x.sim --layer Cu:100 --energy 1e9", 2, "--energy: needs a number above 0"},
      {"new x.sim --layer Cu:100 --energies 1:1000:0.001", 2, "at most 100000 points"},
      {"new x.sim --layer Cu:100 --energies 20:10:5", 2, "--energies: the end energy"},
      {"new x.sim --layer Cu:100 --line-scan 200:-200:30", 2, "--line-scan: TO lies below FROM"},
      {"new x.sim --layer Cu:100 --line-scan 0:1:0", 2, "--line-scan needs a step above 0"},
      {"new x.sim --layer 'Fe2O3)(':100", 2, "is not a formula"},
      {"new x.sim --layer Si-O:100", 2, "is not a formula"},
      {"new x.sim --layer 'SiO2;rm':100", 2, "is not a formula"},
      {"new x.sim --layer Cu0:100", 2, "Cu has a count of 0"},
      {"new x.sim --layer Xx:100", 2, "\"Xx\" is not an element symbol"},
      {"new x.sim --layer Cu:0", 2, "--layer thickness (nm) needs a number above 0"},
      {"new x.sim --layer Cu:100 --electrons 2.5", 2, "--electrons: needs a whole number"},
      {"new x.sim --layer Cu:100 --energy 5 --energies 5:10:5", 2, "excludes"},
      {"new x.sim", 2, "--layer is required"},
      {"new x.sim --layer Cu:100 --bogus", 2, "unknown option or argument --bogus"},
      {"run --threads 0 a.sim", 2, "--threads: needs a whole number from 1 to 256"},
      {"run", 2, "give settings files or folders"},
      {"export nothing.quo --point 0 depos --out d.dat", 1, "not a readable simulation file"},
      {"export nothing.quo --point -1 depos --out d.dat", 2, "--point"},
      {"export nothing.quo --point 0 depos --out d.dat --format xml", 2, "--format"},
      {"info", 2, "FILE is required"},
      {"frobnicate", 2, "unknown command \"frobnicate\""},
  };
  // Each case reruns the runner, so Errors() always holds the message of this case only.
  for (const Case& c : cases) {
    EXPECT_EQ(Runner(c.arguments), c.code) << c.arguments;
    EXPECT_NE(Errors().find(c.message), std::string::npos) << c.arguments << "\n" << Errors();
  }
  // After all refused cases, only the capture files of Runner may exist in the folder.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "out.txt" || name == "err.txt") << name << " was written";
  }
  // A compound's density derived from its elements is said so, with how to give the real one.
  ASSERT_EQ(Runner("new oxide.sim --layer SiO2:100 --substrate --energy 10"), 0) << Errors();
  // A successful new still prints notes on stdout, here that the SiO2 density was derived.
  std::ifstream out(folder_ / "out.txt");
  const std::string said{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
  EXPECT_NE(said.find("derived from its elements' densities; give the real one as --layer "
                      "SiO2:THICKNESS:DENSITY"),
            std::string::npos)
      << said;
}

TEST_F(RunnerTest, HelpVersionAndForeignFiles) {
  EXPECT_EQ(Runner("run --help"), 0);
  std::ifstream help(folder_ / "out.txt");
  const std::string text{std::istreambuf_iterator<char>(help), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("--resume"), std::string::npos) << text;
  EXPECT_NE(text.find("--backup-minutes"), std::string::npos);
  EXPECT_EQ(Runner("new --help"), 0);
  // --version is accepted with no command.
  EXPECT_EQ(Runner("--version"), 0);
  // A repeated option takes its last value (a script adds its own to a fixed list); layers add up.
  ASSERT_EQ(Runner("new rep.sim --layer Cu:100 --layer Si:50 --substrate --electrons 2000 "
                   "--energy 10 --electrons 500"),
            0)
      << Errors();
  DocumentCore repeated = Load(folder_ / "rep.sim");
  // The later --electrons 500 wins over 2000, while the two --layer options give two regions.
  EXPECT_EQ(repeated.First().electronCount, 500);
  EXPECT_EQ(repeated.First().regions.size(), 2u);
  // A file that is not a simulation file: its header shown escaped, never as raw bytes.
  std::ofstream(folder_ / "junk.sim", std::ios::binary)
      << std::string("GIF89a\x01\x02\xff\x1b[31m", 14);
  EXPECT_EQ(Runner("info junk.sim"), 1);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("GIF89a\\x01\\x02\\xff\\x1b[31m"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\x1b'), std::string::npos);
}

TEST_F(RunnerTest, OutputsNeverOverwriteOtherResultsAndFailBeforeTheRun) {
  // Names without .sim get .quo appended: "run1" and "run1.dat" keep their own results.
  ASSERT_EQ(Runner("new run1 --layer Cu:100 --substrate --energy 5 --electrons 10 --elastic "
                   "rutherford --no-xray --no-depos"),
            0)
      << Errors();
  // run1.dat is a copy of the settings file run1; its results name appends .quo to the whole name
  // rather than replacing .dat.
  fs::copy_file(folder_ / "run1", folder_ / "run1.dat");
  ASSERT_EQ(Runner("run run1 run1.dat --seed 3"), 0) << Errors();
  EXPECT_TRUE(fs::exists(folder_ / "run1.quo"));
  EXPECT_TRUE(fs::exists(folder_ / "run1.dat.quo"));
  // Two inputs that would share one results file are refused before anything runs.
  fs::copy_file(folder_ / "run1", folder_ / "twin.sim");
  fs::copy_file(folder_ / "run1", folder_ / "twin");
  // twin.sim and twin both map to twin.quo, so the run is refused with exit 2 and neither result
  // is written.
  EXPECT_EQ(Runner("run twin.sim twin"), 2);
  EXPECT_NE(Errors().find("would write the same results file"), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(folder_ / "twin.quo"));

  // new keeps an existing file unless told to replace it.
  const auto before = fs::file_size(folder_ / "run1");
  EXPECT_EQ(Runner("new run1 --layer Au:10 --substrate --energy 5"), 2);
  EXPECT_NE(Errors().find("exists already; give --force"), std::string::npos);
  // The failed new left run1 byte-for-byte the same size.
  EXPECT_EQ(fs::file_size(folder_ / "run1"), before);
  EXPECT_EQ(Runner("new run1 --layer Au:10 --layer Si:10 --substrate --energy 5 --force"), 0);
  // Two layers instead of one change the file, so a size difference shows --force replaced it.
  EXPECT_NE(fs::file_size(folder_ / "run1"), before);

  // A results file that cannot be written: refused before the first electron.
  fs::copy_file(folder_ / "run1.dat", folder_ / "blocked.sim");
  // A folder named like the results file blocks the save; the huge electron count would make the
  // test hang if the check came after the run.
  fs::create_directory(folder_ / "blocked.quo");
  EXPECT_EQ(Runner("run blocked.sim --electrons 1000000000"), 1);
  EXPECT_NE(Errors().find("blocked.quo: it is a folder; not run"), std::string::npos) << Errors();
  // A name long enough that the old temporary suffix made it too long still saves.
  const std::string longName(250, 'n');
  fs::copy_file(folder_ / "run1.dat", folder_ / (longName + ".sim"));
  EXPECT_EQ(Runner("run " + longName + ".sim"), 0) << Errors();
  EXPECT_TRUE(fs::exists(folder_ / (longName + ".quo")));
  // No empty log files are left behind (a run logs its seed).
  for (const auto& entry : fs::directory_iterator(folder_)) {
    // Only log files are checked; each one found must hold something.
    if (entry.path().filename().string().find(".log") == std::string::npos) continue;
    EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
  }
}

TEST_F(RunnerTest, RunsWithoutASeedDifferAndTellTheirSeed) {
  ASSERT_EQ(Runner("new s.sim --layer Cu:100 --substrate --energy 10 --electrons 300 --elastic "
                   "rutherford --no-xray --no-depos"),
            0);
  fs::copy_file(folder_ / "s.sim", folder_ / "t.sim");
  // Reads a file from the test folder whole, in binary, so results compare byte for byte.
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  ASSERT_EQ(Runner("run s.sim t.sim"), 0) << Errors();  // started within the same second
  const std::string said = read("out.txt");
  // Two runs without --seed must draw different seeds even when started in the same second.
  EXPECT_NE(read("s.quo"), read("t.quo"));
  // Takes the text after the first "seed " at or after from, up to the line end; for "a.quo seed
  // 123\n" it gives "123", and an empty string when no seed is printed.
  const auto seedOf = [](const std::string& text, std::size_t from) {
    const std::size_t at = text.find("seed ", from);
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 5, text.find('\n', at) - at - 5);
  };
  const std::string seed = seedOf(said, 0);
  ASSERT_FALSE(seed.empty()) << said;
  // The second seed is searched after the mention of t.quo, so it is the seed of the second file.
  EXPECT_NE(seed, seedOf(said, said.find("t.quo")));
  // The seed is kept in the results: info tells it, and it repeats the run exactly.
  ASSERT_EQ(Runner("info s.quo"), 0);
  // The seed printed by run is stored in the results and shown by info as "Seed: N".
  EXPECT_NE(read("out.txt").find("Seed: " + seed), std::string::npos) << read("out.txt");
  const std::string first = read("s.quo");
  ASSERT_EQ(Runner("run s.sim --seed " + seed), 0);
  // Rerunning with the printed seed reproduces s.quo exactly.
  EXPECT_EQ(read("s.quo"), first);
  // A seed given to new is the run's.
  ASSERT_EQ(Runner("new u.sim --layer Cu:100 --substrate --energy 10 --electrons 300 --elastic "
                   "rutherford --no-xray --no-depos --seed 77"),
            0);
  fs::copy_file(folder_ / "u.sim", folder_ / "v.sim");
  ASSERT_EQ(Runner("run u.sim v.sim"), 0);
  const std::string out = read("out.txt");
  // With no --seed on the command line, the seed stored by new (77) is the one used.
  EXPECT_EQ(seedOf(out, 0), "77");
  const std::string u = read("u.quo"), v = read("v.quo");
  EXPECT_EQ(u.size(), v.size());
  // Both files ran with seed 77; the first 1000 bytes are left out of the comparison and the rest
  // must match exactly.
  EXPECT_EQ(u.substr(1000), v.substr(1000));
}

// Lanes: a seed repeats the run byte for byte, and two threads track the same electrons.
TEST_F(RunnerTest, RunsInLanesRepeatForASeedOnAnyNumberOfThreads) {
  ASSERT_EQ(
      Runner("new l.sim --layer Au:40 --layer Cu:1000 --substrate --energy 15 --electrons 600 "
             "--no-xray"),
      0);
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  // Two lane runs with the same seed must give identical bytes.
  ASSERT_EQ(Runner("run l.sim --lanes --seed 9"), 0) << Errors();
  const std::string first = read("l.quo");
  ASSERT_EQ(Runner("run l.sim --lanes --seed 9"), 0) << Errors();
  EXPECT_EQ(read("l.quo"), first);
  DocumentCore one = Load(folder_ / "l.quo");
  const double backscattered = one.First().next->backscatteredCount;
  EXPECT_EQ(one.First().next->electronsSimulated, 600);
  // With two threads the backscattered count must equal the one-thread lane run, so the lane
  // results do not depend on how many threads run them.
  ASSERT_EQ(Runner("run l.sim --lanes --threads 2 --seed 9"), 0) << Errors();
  EXPECT_EQ(Load(folder_ / "l.quo").First().next->backscatteredCount, backscattered);
  ASSERT_EQ(Runner("run l.sim --seed 9"), 0) << Errors();  // the sequential run: other streams
  EXPECT_NE(read("l.quo"), first);
}

TEST_F(RunnerTest, AnInterruptedRunLeavesItsBackupAndResumes) {
  // Two million electrons keep the run busy far longer than the 0.7 s wait below.
  ASSERT_EQ(Runner("new long.sim --layer Cu:100 --substrate --energy 10 --electrons 2000000 "
                   "--elastic rutherford --no-xray --no-depos --no-histograms"),
            0);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The backup from the previous signal is removed so each iteration checks a backup written by
    // its own interrupt.
    fs::remove(folder_ / "long.quo.bak");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Exit codes 3 and 4 mark a failed chdir or exec in the child, outside the codes the runner
      // uses.
      if (::chdir(folder_.c_str()) != 0) ::_exit(3);
      // The runner's output goes to /dev/null so it cannot mix with the test's own output.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(QUOREL_RUNNER, QUOREL_RUNNER, "run", "long.sim", "--backup-minutes", "1000",
              static_cast<char*>(nullptr));
      ::_exit(4);
    }
    ::usleep(700000);  // well into the run
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The runner exits on its own with 128 plus the signal: 130 for SIGINT, 143 for SIGTERM. With
    // a backup interval of 1000 minutes and a 0.7 s wait, the backup found next can only come from
    // the handling of the interrupt.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    ASSERT_TRUE(fs::exists(folder_ / "long.quo.bak"));
    DocumentCore backup = Load(folder_ / "long.quo.bak");
    ASSERT_EQ(backup.PointCount(), 1);
    EXPECT_GT(backup.First().next->electronsSimulated, 0);
    // An interrupted run leaves only the backup, never a results file.
    EXPECT_FALSE(fs::exists(folder_ / "long.quo"));
  }
  // A resume with fewer electrons to go finishes it and clears the stale backup.
  DocumentCore backup = Load(folder_ / "long.quo.bak");
  // Lowering the target to 500 electrons above what is done makes the resume short, and it must
  // then delete the backup it finished.
  backup.First().next->electronCount = backup.First().next->electronsSimulated + 500;
  ASSERT_TRUE(WriteBackupFile(backup, (folder_ / "long.quo.bak").string()));
  ASSERT_EQ(Runner("run --resume long.quo.bak"), 0) << Errors();
  EXPECT_TRUE(fs::exists(folder_ / "long.quo"));
  EXPECT_FALSE(fs::exists(folder_ / "long.quo.bak"));
}

// A batch is an outer loop: each file is read and run to its end, then saved, before the next
// is taken.
TEST_F(RunnerTest, ABatchRunsAndSavesEachFileInOrder) {
  WriteSettings(folder_ / "a.sim");
  WriteSettings(folder_ / "b.sim");
  DocumentCore document;
  ScriptedHost host;
  RunDriver driver(document, host, host);
  BatchProcessor batch(document, driver);
  std::vector<std::string> saved;
  // Stands in for the event loop: it drives the started run to its end and records the path the
  // document will be saved under.
  const auto drive = [&] {
    EXPECT_TRUE(driver.TimerActive());  // each run has started before it is driven
    host.Drive(driver);
    EXPECT_EQ(document.First().status, 'f');  // and has returned before it is saved
    saved.push_back(document.path);
  };
  batch.SetFiles({(folder_ / "a.sim").string(), (folder_ / "b.sim").string()});
  // RunAll returns how many files it ran and saved.
  EXPECT_EQ(batch.RunAll(drive), 2);
  EXPECT_TRUE(batch.finished);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], (folder_ / "a.quo").string());
  EXPECT_EQ(saved[1], (folder_ / "b.quo").string());
  EXPECT_EQ(Load(folder_ / "b.quo").PointCount(), 2);
  EXPECT_EQ(Load(folder_ / "a.quo").First().saveDistributions, 1);

  // A file that cannot be opened stops the batch there.
  BatchProcessor stopping(document, driver);
  stopping.SetFiles({(folder_ / "missing.sim").string(), (folder_ / "a.sim").string()});
  saved.clear();
  EXPECT_EQ(stopping.RunAll(drive), 0);
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(stopping.finished);
  // The batch stopped at the first file, and the test expects batchIndex 1 there, with a.sim never
  // run.
  EXPECT_EQ(stopping.batchIndex, 1);

  // So does one that is not a settings file, which is neither run nor saved; and a name
  // without .sim gets its own results file.
  std::ofstream(folder_ / "junk.sim") << "not a simulation";
  fs::copy_file(folder_ / "a.sim", folder_ / "c");
  BatchProcessor mixed(document, driver);
  mixed.SetFiles({(folder_ / "c").string(), (folder_ / "junk.sim").string()});
  // Only c was run and saved before junk.sim stopped the batch, so RunAll gives 1 and finished
  // stays false.
  EXPECT_EQ(mixed.RunAll(drive), 1);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (folder_ / "c.quo").string());
  EXPECT_TRUE(fs::exists(folder_ / "c.quo"));
  EXPECT_FALSE(fs::exists(folder_ / "junk.quo"));
  EXPECT_FALSE(mixed.finished);
}

TEST_F(RunnerTest, ExportsOneResultOfAPoint) {
  ASSERT_EQ(Runner("new scan.sim --layer Cu:100 --substrate --energy 5 --electrons 20 "
                   "--elastic rutherford --no-xray --no-depos --line-scan 0:30:10"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run scan.sim"), 0) << Errors();
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  // The node name holds a space, so it is single-quoted for the shell.
  ASSERT_EQ(Runner("export scan.quo --point 0 'histogram:Backscattered Energy' --out e.dat"), 0)
      << Errors();
  // rfind at position 0 checks only a prefix: title, column headings, then the first row starting
  // at energy 0.
  EXPECT_EQ(read("e.dat").rfind("Backscattered Energy\nEnergy (KeV)\tHits (Normalized)\n0\t", 0),
            0u);
  ASSERT_EQ(Runner("export scan.quo --point 0 be-by-position --out be.dat"), 0) << Errors();
  const std::string be = read("be.dat");
  EXPECT_EQ(be.rfind("BE by position\nPosition (nm)\tBE Coeff\n0\t", 0), 0u) << be;
  // The scan 0:30:10 gives four positions, and the export starts at position 0.
  EXPECT_NE(be.find("\n10\t"), std::string::npos) << be;  // the beam positions 0, 10, 20, 30 nm
  EXPECT_NE(be.find("\n30\t"), std::string::npos) << be;
  ASSERT_EQ(Runner("export scan.quo --point 1 trajectories --out t.dat"), 0) << Errors();
  const std::string t = read("t.dat");
  // Trajectories read from a file have no directions, and the export says so first.
  EXPECT_EQ(t.rfind("Directions Rx, Ry, Rz are not stored in simulation files", 0), 0u);
  // Each trajectory is introduced by a line of 65 dashes and its number, followed by its kind.
  EXPECT_NE(t.find("\n\t" + std::string(65, '-') + "\t\n\tTrajectory\t0\n\nBackScattered\t"),
            std::string::npos);
  EXPECT_NE(t.find("X\tY\tZ\tRx\tRy\tRz\tEnergy\tRegion\n"), std::string::npos);
  EXPECT_NE(t.find("\tCu\n"), std::string::npos);

  // In this file the line-scan results sit on point 0 only, so asking for them on point 1 fails
  // with exit 1.
  EXPECT_EQ(Runner("export scan.quo --point 1 be-by-position --out x.dat"), 1);
  EXPECT_NE(Errors().find("holds no line-scan results"), std::string::npos);
  EXPECT_EQ(Runner("export scan.quo --point 0 histogram:Nothing --out x.dat"), 1);
  EXPECT_EQ(Runner("export scan.quo --point 9 trajectories --out x.dat"), 1);
  // One energy times four beam positions gives four points.
  EXPECT_NE(Errors().find("has 4 points; there is no point 9"), std::string::npos);
  // An unknown export kind is an argument error (exit 2), not a file error.
  EXPECT_EQ(Runner("export scan.quo --point 0 pictures --out x.dat"), 2);
  EXPECT_FALSE(fs::exists(folder_ / "x.dat"));
}

#ifdef QUOREL_RUNNER_PICTURES
TEST_F(RunnerTest, DrawsPicturesOfDisplays) {
  ASSERT_EQ(Runner("new film.sim --layer Au:50 --layer Si:500 --substrate --energy 10 "
                   "--electrons 60 --elastic rutherford --no-xray"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run film.sim"), 0) << Errors();
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  ASSERT_EQ(Runner("export film.quo --point 0 picture:trajectories --out t.png --size 400x300"), 0)
      << Errors();
  // Checks the eight-byte PNG signature.
  EXPECT_EQ(read("t.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(Errors().empty()) << Errors();  // no notices of the toolkit
  ASSERT_EQ(Runner("export film.quo --point 0 'picture:Backscattered Energy' --out e.bmp "
                   "--size 101x80"),
            0)
      << Errors();
  const std::string bmp = read("e.bmp");
  // A 24-bit BMP row of 101 pixels takes 303 bytes, padded to 304 (a multiple of 4); 80 rows plus
  // the 54-byte header give 54 + 304 × 80 bytes.
  ASSERT_EQ(bmp.size(), 54u + 304u * 80u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  ASSERT_EQ(Runner("export film.quo --point 0 picture:DISTRIBUTION --out d.svg"), 0) << Errors();
  EXPECT_NE(read("d.svg").find("<svg"), std::string::npos);
  EXPECT_EQ(Runner("export film.quo --point 0 picture:nothing --out x.png"), 2);
  EXPECT_NE(Errors().find("Backscattered Energy"), std::string::npos);  // the nodes it knows
  // A size of 9x9000 is refused as an argument error and writes nothing.
  EXPECT_EQ(Runner("export film.quo --point 0 picture:trajectories --out x.png --size 9x9000"), 2);
  EXPECT_FALSE(fs::exists(folder_ / "x.png"));
}

// The energy map and the profiles of a line scan across a grain boundary, as pictures; nodes
// of an element name it, in any case.
TEST_F(RunnerTest, DrawsPicturesOfMapsAndProfiles) {
  // The line scan -100:100:100 gives three beam positions: -100, 0 and 100 nm.
  ASSERT_EQ(Runner("new scan.sim --layer Cu:500 --layer Si:500 --grains --energy 10 "
                   "--electrons 40 --elastic rutherford --line-scan=-100:100:100"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run scan.sim --seed 2"), 0) << Errors();
  const char* nodes[] = {"'Energy by Position'",
                         "'CL by Z'",
                         "'CL by R'",
                         "'BE by Position'",
                         "'XRay Intensity Cu'",
                         "X-Ray",
                         "'x-ray cu'",
                         "'X-Ray Si K'",
                         "'X-Ray Radial Distribution'",
                         "'X-Ray Radial Distribution Cu LIII'"};
  int index = 0;
  for (const char* node : nodes) {
    // Each picture gets its own file name p0.png, p1.png and so on, so a missing file points to
    // its node.
    const std::string out = "p" + std::to_string(index++) + ".png";
    ASSERT_EQ(Runner(std::string("export scan.quo --point 0 picture:") + node + " --out " + out +
                     " --size 300x200"),
              0)
        << node << ": " << Errors();
    EXPECT_TRUE(fs::exists(folder_ / out)) << node;
  }
  // An unknown line (Q), a full element name and a line added to an intensity node are all refused
  // with exit 2.
  for (const char* bad : {"'X-Ray Cu Q'", "'X-Ray Copper'", "'XRay Intensity Cu K'"}) {
    EXPECT_EQ(Runner(std::string("export scan.quo --point 0 picture:") + bad + " --out x.png"), 2)
        << bad;
  }
  // The intensities by position, one row per beam position.
  ASSERT_EQ(Runner("export scan.quo --point 0 xray-intensity:Cu --out cu.dat"), 0) << Errors();
  std::ifstream in(folder_ / "cu.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five lines: two leading lines, then one row for each of the three positions, the last at 100
  // nm.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Intensity by positon of Cu");
  EXPECT_EQ(lines[4].substr(0, 4), "100\t");
  EXPECT_EQ(Runner("export scan.quo --point 0 xray-intensity:Au --out au.dat"), 1);
  // A zero, negative, non-numeric or NaN diffusion length, or a bad surface factor, is an argument
  // error.
  for (const char* bad : {"0", "-5", "50:2", "50:x", "nan"}) {
    EXPECT_EQ(
        Runner(std::string("export scan.quo --point 0 depos --diffusion ") + bad + " --out d.dat"),
        2)
        << bad;
  }
  EXPECT_NE(Errors().find("--diffusion takes LENGTH_NM[:SURFACE_FACTOR]"), std::string::npos);
}
#endif

// An electron leaving a silicon substrate through a copper film used to fly through the film
// as if it were silicon, and its last flight put Si K into every slice of the film. No slice
// wholly inside the film may hold silicon's X-rays (this seed met such a flight).
TEST_F(RunnerTest, NoXRaysOfAnElementInSlicesWhereItIsAbsent) {
  // 100 nm of copper over 1000 nm of silicon over a substrate, with seed 1, so the run is
  // reproducible.
  ASSERT_EQ(Runner("new film.sim --layer Cu:100 --layer Si:1000 --substrate --energy 15 "
                   "--electrons 3000 --elastic rutherford --no-depos"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run film.sim --seed 1"), 0) << Errors();
  ASSERT_EQ(Runner("export film.quo --point 0 xray:Si --out si.dat"), 0) << Errors();
  std::ifstream in(folder_ / "si.dat");
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);  // title, totals, header
  std::vector<std::pair<double, double>> slices;       // depth, generated Si K
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double depth = 0, generated = 0;
    // Lines that do not start with two numbers are skipped.
    if (fields >> depth >> generated) slices.emplace_back(depth, generated);
  }
  ASSERT_GT(slices.size(), 10u);
  // The slice width comes from the first two depths; every slice is taken to have the same width.
  const double step = slices[1].first - slices[0].first;
  int inFilm = 0;
  for (const auto& [depth, generated] : slices) {
    // A slice lies wholly in the copper only if it ends by 100 nm; with 10 nm slices, the one at
    // 95 nm ends at 105 and is skipped.
    if (depth + step > 100.0) continue;
    ++inFilm;
    EXPECT_EQ(generated, 0.0) << "slice at " << depth << " nm";
  }
  // More than five slices must have been checked, so the test cannot pass with an empty film.
  EXPECT_GT(inFilm, 5);
  // Silicon must still show Si K somewhere below the film, here in the middle or the last slice.
  EXPECT_GT(slices.back().second + slices[slices.size() / 2].second, 0.0);  // Si K in silicon
}

TEST_F(RunnerTest, ReportsAndExportsTheXRaysAndTheDepositionGrid) {
  ASSERT_EQ(Runner("new cu.sim --layer Cu:100 --substrate --energy 15 --electrons 60 "
                   "--elastic rutherford"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run cu.sim --seed 4"), 0) << Errors();
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  ASSERT_EQ(Runner("info cu.quo"), 0) << Errors();
  const std::string info = read("out.txt");
  EXPECT_NE(info.find("  Cu generated K "), std::string::npos) << info;
  EXPECT_NE(info.find(", emitted K "), std::string::npos) << info;

  ASSERT_EQ(Runner("export cu.quo --point 0 xray:Cu --out prz.dat"), 0) << Errors();
  const std::string prz = read("prz.dat");
  // The PRZ export starts with the element and its line intensities.
  EXPECT_EQ(prz.rfind("PRZ of Cu\nIntensities:\nKa1: ", 0), 0u) << prz.substr(0, 200);
  EXPECT_NE(prz.find("Depth(nm)\tIntensity: K\tIntensity K ABS\tIntensity: LIII\t"),
            std::string::npos);
  ASSERT_EQ(Runner("export cu.quo --point 0 xray-radial:Cu --out rings.dat"), 0) << Errors();
  EXPECT_EQ(read("rings.dat").rfind("Radial Distribution of Cu\n", 0), 0u);
  ASSERT_EQ(Runner("export cu.quo --point 0 depos --out grid.dat"), 0) << Errors();
  EXPECT_EQ(read("grid.dat").rfind("Energy Density Distribution\nMaximum Energy Density:", 0), 0u);
  // Gold is not in this sample, so asking for its X-rays fails with exit 1.
  EXPECT_EQ(Runner("export cu.quo --point 0 xray:Au --out x.dat"), 1);
}

TEST_F(RunnerTest, ManyRunnersShareOneFolderWithGnuParallel) {
  // The README's recipe: one runner per settings file, all at once, in one folder. One file is
  // broken so that its runner logs an error.
  for (const char* name : {"p1.sim", "p2.sim", "p3.sim", "p4.sim"}) WriteSettings(folder_ / name);
  std::ofstream(folder_ / "broken.sim") << "not a simulation";
  // Runner prefixes the runner's path, so the shell runs "--help" first and then parallel with
  // four runner jobs at once; parallel's exit code is the number of failed jobs.
  const int code = Runner("--help > /dev/null && parallel --will-cite -j 4 '" QUOREL_RUNNER
                          "' run {} --electrons 30 ::: p1.sim p2.sim p3.sim p4.sim broken.sim");
  EXPECT_EQ(code, 1);  // parallel reports the one failed job
  for (const char* name : {"p1.quo", "p2.quo", "p3.quo", "p4.quo"}) {
    DocumentCore document = Load(folder_ / name);
    ASSERT_EQ(document.PointCount(), 2) << name;
    EXPECT_EQ(document.First().next->electronsSimulated, 30) << name;
  }
  int logs = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    // No working file from saving may remain after concurrent runs.
    EXPECT_EQ(name.find(".quorel-"), std::string::npos) << name;  // no temporary file left
    if (name.find("_error-0.log") != std::string::npos) {
      ++logs;
      // The error log carries the process in its name, so each failed process has its own log and
      // runners sharing the folder never write to the same one.
      EXPECT_EQ(name.rfind("rozudorod-run_", 0), 0u) << name;  // one log per process
    }
  }
  EXPECT_EQ(logs, 1);
}

TEST_F(RunnerTest, AKilledRunResumesFromItsBackup) {
  // Cheap electrons (1 keV in gold) and a backup after every electron; nothing collected.
  auto settings = CopperSettings();
  settings->multipleEnergies = 0;
  settings->startEnergy = 1.0;
  settings->electronCount = 30000;
  // With every distribution off and no kept trajectories, each backup is small and written often.
  settings->backupMinutes = 0;
  settings->trajectoryRetention = 0;
  for (DistributionSettings& kind : settings->distributionSettings) kind.enabled = 0;
  DocumentCore document(std::move(settings));
  SetSaveFlagsForPath(document.First(), "k.sim");
  ASSERT_TRUE(SaveDocumentFile(document, (folder_ / "k.sim").string()));
  const std::string original = [&] {
    std::ifstream in(folder_ / "k.sim", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::chdir(folder_.c_str()) != 0) ::_exit(3);
    ::execl(QUOREL_RUNNER, QUOREL_RUNNER, "run", "k.sim", static_cast<char*>(nullptr));
    ::_exit(4);
  }
  // Kill it with SIGKILL as soon as it has written a few backups.
  const fs::path backup = folder_ / "k.quo.bak";
  // Polls every 5 ms for up to 2000 tries (10 s) until the first backup appears, then waits 50 ms
  // more so a few are written.
  for (int i = 0; i < 2000 && !fs::exists(backup); ++i) ::usleep(5000);
  ::usleep(50000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // SIGKILL cannot be handled, so the process must end by the signal; a normal exit means the run
  // finished first.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be interrupted";
  // A killed run must not have written its results file.
  ASSERT_FALSE(fs::exists(folder_ / "k.quo"));

  DocumentCore interrupted = Load(backup);
  ASSERT_EQ(interrupted.PointCount(), 1);
  const int done = interrupted.First().next->electronsSimulated;
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 30000);
  // Neither the run nor its backups may modify the settings file.
  std::ifstream in(folder_ / "k.sim", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            original);

  ASSERT_EQ(Runner("run --resume k.quo.bak"), 0) << Errors();
  DocumentCore finished = Load(folder_ / "k.quo");
  ASSERT_EQ(finished.PointCount(), 1);
  EXPECT_EQ(finished.First().next->electronsSimulated, 30000);
  EXPECT_EQ(finished.First().status, 'f');
}

TEST(SaveDocumentFile, AFailedSaveLeavesThePreviousFile) {
  const fs::path folder = fs::temp_directory_path() / ("quorel-save-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // A folder named target.quo sits where the save would write, so replacing it must fail.
  fs::create_directories(folder / "target.quo");  // a folder where the file should go
  DocumentCore document(CopperSettings());
  std::string error;
  EXPECT_FALSE(SaveDocumentFile(document, (folder / "target.quo").string(), &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder / "target.quo"));
  // Exactly one entry remains in the folder, so the failed save left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // A path whose parent folders do not exist must also fail rather than create them.
  EXPECT_FALSE(SaveDocumentFile(document, (folder / "no" / "such" / "x.quo").string(), &error));
  fs::remove_all(folder);
}

// Damaged result files: bit flips, truncations, inflated counts, duplicated and missing tags.
// `info` reads each and must end with an exit code — never a signal, never a hang, and never a
// memory growth beyond a small multiple of the file.
TEST_F(RunnerTest, DamagedFilesNeverCrashHangOrBloatInfo) {
  ASSERT_EQ(Runner("new m.sim --layer Au:20 --layer Si:100 --substrate --energy 8 "
                   "--electrons 15 --elastic rutherford --no-depos"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run m.sim --seed 2"), 0) << Errors();
  std::ifstream in(folder_ / "m.quo", std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(good.size(), 1000u);
  std::vector<std::size_t> tags;
  // Finds 16-byte tags: a '*' followed by an upper-case letter, with a zero byte as the sixteenth
  // byte; their offsets feed the mutations below.
  for (std::size_t o = 0; o + 16 <= good.size(); ++o) {
    if (good[o] == '*' && good[o + 15] == '\0' && good[o + 1] >= 'A' && good[o + 1] <= 'Z') {
      tags.push_back(o);
    }
  }
  ASSERT_GT(tags.size(), 20u);

  // Runs `info` on the bytes; false when it hung. The peak memory is in KiB (it includes what
  // the spawning test process held, the same for every run, so runs compare with each other).
  const fs::path damaged = folder_ / "damaged.quo";
  // Writes the bytes to damaged.quo, runs info on them with stdout and stderr sent to /dev/null,
  // and waits; status receives the wait status and peakKiB the child's peak resident size.
  const auto info = [&](const std::string& bytes, int& status, long& peakKiB) {
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string file = damaged.string();
    char* argv[] = {const_cast<char*>(QUOREL_RUNNER), const_cast<char*>("info"), file.data(),
                    nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, QUOREL_RUNNER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    rusage usage{};
    pid_t ended = 0;
    // Polls without blocking every 10 ms, up to 1000 times, about 10 s; wait4 also fills usage for
    // the child.
    for (int waited = 0; waited < 1000 && ended == 0; ++waited) {  // up to 10 s
      ended = ::wait4(child, &status, WNOHANG, &usage);
      if (ended == 0) ::usleep(10000);
    }
    // A child still running after 10 s is killed and reaped so it neither lingers nor becomes a
    // zombie.
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
    }
    peakKiB = usage.ru_maxrss;
    return ended != 0;
  };
  int status = 0;
  long baseline = 0;
  ASSERT_TRUE(info(good, status, baseline));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The memory limit is the sound file's peak plus 32 MiB plus about 20 times the file size; a 100
  // KiB file allows baseline + 32768 + 2000 KiB.
  const long allowed = baseline + 32 * 1024 + 20 * static_cast<long>(good.size() / 1024);

  // A fixed seed makes the 180 mutants the same on every run, so a failure can be replayed by its
  // number.
  std::mt19937 random(17);
  // Draws a uniform index in 0..n-1; n must be at least 1.
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // The largest positive 32-bit value, -1 and 2^30, each written as four raw bytes in the
  // machine's byte order.
  const std::int32_t counts[] = {0x7fffffff, -1, 0x40000000};
  // One buffer for every mutant: the test process must not grow while it measures its children.
  std::string m;
  // The reserve covers the 16 bytes a duplicated tag adds, so assign and insert never reallocate
  // while child memory is measured.
  m.reserve(good.size() + 64);
  for (int k = 0; k < 180; ++k) {
    m.assign(good);
    // Of the 180 mutants, 60 have a flipped bit and 30 each get cut short, an inflated count, a
    // duplicated tag or a removed tag.
    switch (k % 6) {
      case 0:
      case 1:  // a flipped bit
        m[pick(m.size())] ^= static_cast<char>(1 << pick(8));
        break;
      case 2:  // cut short
        m.resize(pick(m.size()));
        break;
      case 3:  // an inflated count, after a tag or anywhere
        // When k % 12 is 3 the count goes just after a tag's 16 bytes; otherwise (k % 12 is 9) it
        // goes at a random offset with four bytes of room.
        std::memcpy(&m[k % 12 == 3 ? tags[pick(tags.size())] + 16 : pick(m.size() - 4)],
                    &counts[pick(3)], 4);
        break;
      case 4:  // a duplicated tag
        // Copies one randomly chosen tag's 16 bytes from the sound file into the position of
        // another tag.
        m.insert(tags[pick(tags.size())], good, tags[pick(tags.size())], 16);
        break;
      default:  // a missing tag
        m.erase(tags[pick(tags.size())], 16);
        break;
    }
    SCOPED_TRACE("mutant " + std::to_string(k));
    long peak = 0;
    if (!info(m, status, peak)) {
      ADD_FAILURE() << "info hung on a damaged file";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status)) << "info ended with signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
      // Any exit code above 1 would mean info treated damage as something other than a failed
      // read.
      EXPECT_LE(WEXITSTATUS(status), 1);
    }
    EXPECT_LT(peak, allowed) << "KiB, against " << baseline << " KiB for the sound file";
  }
}

// A disk that fills up in the middle of a save: the file-size limit makes every write past
// 16 KiB fail, as a full disk would. The save reports it and the previous file stays whole.
TEST(SaveDocumentFile, AFullDiskLeavesThePreviousFile) {
  const fs::path folder = fs::temp_directory_path() / ("quorel-full-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path target = folder / "result.quo";
  const std::string previous = "the previous results";
  std::ofstream(target, std::ios::binary) << previous;

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Writes past 16384 bytes fail; with SIGXFSZ ignored, they return an error instead of killing
    // the process.
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    DocumentCore document(CopperSettings());
    // The sensor matrix pushes the document well past the limit, so the write fails partway
    // through.
    document.First().useSensor = 1;  // with 80 KB of sensor response: past the limit
    document.First().AllocateSensorMatrix();
    std::string error;
    const bool saved = SaveDocumentFile(document, target.string(), &error);
    ::_exit(!saved && !error.empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the failed write";
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            previous);
  // Only result.quo may remain, with its old contents, so the failed save removed whatever it had
  // written.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
  fs::remove_all(folder);
}

}  // namespace
