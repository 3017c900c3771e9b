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
#include "simulation/Batch.h"
#include "simulation/DocumentCore.h"
#include "simulation/DocumentFile.h"
#include "simulation/RunDriver.h"
#include "support/ScriptedHost.h"

// The headless runner, run as the separate program a script would start.
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Simulation> CopperSettings() {
  auto s = std::make_unique<Simulation>();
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
  LayOut(*s, {100}, MultiLayer, true, 0);
  return s;
}

void WriteSettings(const fs::path& path) {
  DocumentCore document(CopperSettings());
  SetSaveFlagsForPath(document.First(), path.string());
  ASSERT_TRUE(SaveDocumentFile(document, path.string()));
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorel-runner-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the runner in the test folder; returns its exit code.
  int Runner(const std::string& arguments) {
    const std::string command = "cd '" + folder_.string() + "' && '" QUOREL_RUNNER "' " +
                                arguments + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() const {
    std::ifstream in(folder_ / "err.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  DocumentCore Load(const fs::path& path) {
    DocumentCore document;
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
    ASSERT_EQ(document.PointCount(), 2) << name;
    EXPECT_EQ(document.First().next->electronsSimulated, 30);
    EXPECT_EQ(document.First().next->next->beamEnergy, 10.0);
    EXPECT_NE(document.First().next->maxDepthHistogram, nullptr);
  }
  // The same seed gives the same results.
  ASSERT_EQ(Runner("run a.sim --electrons 30 --seed 4"), 0);
  EXPECT_EQ(Load(folder_ / "a.quo").First().next->backscatteredCount,
            Load(folder_ / "b.quo").First().next->backscatteredCount);
}

// A results file cut short in its last point: info shows what it read, says the file is
// damaged and fails; export still gives a point that was read whole; a resume refuses it.
TEST_F(RunnerTest, ATruncatedResultsFileIsReportedAsDamaged) {
  ASSERT_EQ(Runner("new e.sim --layer Cu:100 --substrate --energies 5:15:5 --electrons 20 "
                   "--elastic rutherford --no-xray --no-depos"),
            0)
      << Errors();
  ASSERT_EQ(Runner("run e.sim --seed 2"), 0) << Errors();
  const auto size = fs::file_size(folder_ / "e.quo");
  fs::resize_file(folder_ / "e.quo", size - 400);
  EXPECT_EQ(Runner("info e.quo"), 1);
  EXPECT_NE(Errors().find("damaged: read 2 of 3 points"), std::string::npos) << Errors();
  std::ifstream out(folder_ / "out.txt");
  const std::string text{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("Point 1: 10 keV"), std::string::npos) << text;
  EXPECT_EQ(text.find("Point 2:"), std::string::npos);
  EXPECT_EQ(Runner("info e.quo --json"), 1);
  EXPECT_EQ(Runner("export e.quo --point 1 trajectories --out t.dat"), 0) << Errors();
  EXPECT_NE(Errors().find("damaged"), std::string::npos);
  EXPECT_EQ(Runner("export e.quo --point 2 trajectories --out t2.dat"), 1);
  EXPECT_NE(Errors().find("there is no point 2 among them"), std::string::npos) << Errors();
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
  ASSERT_EQ(found.size(), 2u);  // sorted by full path
  EXPECT_EQ(fs::path(found[0]).filename(), "y.sim");
  EXPECT_EQ(fs::path(found[1]).filename(), "x.sim");
  ASSERT_EQ(Runner("run tree --electrons 20"), 0) << Errors();
  EXPECT_TRUE(fs::exists(folder_ / "tree" / "x.quo"));
  EXPECT_TRUE(fs::exists(folder_ / "tree" / "sub" / "y.quo"));
  EXPECT_FALSE(fs::exists(folder_ / "tree" / "z.quo"));
}

TEST_F(RunnerTest, ReportsBadInputWithExitCodes) {
  EXPECT_EQ(Runner("run missing.sim"), 1);
  EXPECT_NE(Errors().find("missing.sim: cannot open the file"), std::string::npos);
  std::ofstream(folder_ / "text.sim") << "not a simulation";
  EXPECT_EQ(Runner("run text.sim"), 1);
  EXPECT_NE(Errors().find("Not a simulation file"), std::string::npos);
  EXPECT_EQ(Runner("run a.sim --electrons many"), 2);
  EXPECT_NE(Errors().find("--electrons needs a number"), std::string::npos);
  EXPECT_EQ(Runner("run --frobnicate 1 a.sim"), 2);
  DocumentCore empty;  // a settings file without a sample
  SetSaveFlagsForPath(empty.First(), "empty.sim");
  ASSERT_TRUE(SaveDocumentFile(empty, (folder_ / "empty.sim").string()));
  EXPECT_EQ(Runner("run empty.sim"), 1);
  EXPECT_NE(Errors().find("Please create a sample."), std::string::npos);
}

TEST_F(RunnerTest, ResumesAnInterruptedRunFromItsBackup) {
  // A run interrupted after a few ticks of its first point, as its last backup left it.
  ResetRandomGenerators();
  DocumentCore document(CopperSettings());
  document.path = (folder_ / "c.sim").string();
  ScriptedHost host;
  RunDriver driver(document, host);
  driver.Run();
  driver.electronsPerTick = 5;
  host.millisecondsPerReading = 300;
  driver.OnTimer();
  driver.OnTimer();
  ASSERT_EQ(document.runningSimulation->electronsSimulated, 10);
  ASSERT_TRUE(WriteBackupFile(document, document.path + ".bak"));  // c.quo.bak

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
  EXPECT_EQ(f.randomGenerator, 1);
  EXPECT_EQ(f.multipleEnergies, 1);
  EXPECT_EQ(f.endEnergy, 15.0);
  EXPECT_EQ(f.lineScan, 1);
  ASSERT_EQ(f.regions.size(), 2u);
  EXPECT_EQ(f.regions.front()->upperBound, 20.0);
  EXPECT_EQ(f.regions.back()->density, 8.9);
  EXPECT_EQ(f.regions.back()->upperBound, 1e10);

  ASSERT_EQ(Runner("run film.sim"), 0) << Errors();
  EXPECT_EQ(Load(folder_ / "film.quo").PointCount(), 9);  // 3 energies × 3 positions

  // info --json describes the results file.
  ASSERT_EQ(Runner("info film.quo --json"), 0) << Errors();
  std::ifstream json(folder_ / "out.txt");
  const std::string text{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text.front(), '{');
  for (const char* piece :
       {"\"startEnergy\":5", "\"electronCount\":25", "\"tiltDegrees\":10", "\"name\":\"C\"",
        "\"symbol\":\"Cu\"", "\"energy_keV\":15", "\"beam_x_nm\":20", "\"electrons\":25",
        "\"backscatter_coefficient\":", "\"generated\":[0,0,0]"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(Runner("info missing.quo"), 1);

  EXPECT_EQ(Runner("new bad.sim --layer Xx:10"), 1);
  EXPECT_NE(Errors().find("Invalid element in region Xx "), std::string::npos);
  EXPECT_EQ(Runner("new bad.sim --layer Cu:-3"), 2);
  EXPECT_EQ(Runner("new bad.sim --layer Cu:3 --rng dice"), 2);
  EXPECT_NE(Errors().find("--rng takes one of press, twister"), std::string::npos);
}

// The batch logic of the document: a host that saves and continues as the application does.
class BatchHost : public ScriptedHost {
 public:
  void SaveDocument(DocumentCore& document) override {
    saved.push_back(document.path);
    EXPECT_TRUE(SaveDocumentFile(document, document.path));
  }
  void ContinueBatch() override { batch->BatchNext(); }
  BatchProcessor* batch = nullptr;
  std::vector<std::string> saved;
};

TEST_F(RunnerTest, ABatchRunsAndSavesEachFileInOrder) {
  WriteSettings(folder_ / "a.sim");
  WriteSettings(folder_ / "b.sim");
  DocumentCore document;
  BatchHost host;
  RunDriver driver(document, host);
  BatchProcessor batch(document, driver);
  host.batch = &batch;
  batch.StartFiles({(folder_ / "a.sim").string(), (folder_ / "b.sim").string()});
  host.Drive(driver);
  EXPECT_TRUE(batch.finished);
  ASSERT_EQ(host.saved.size(), 2u);
  EXPECT_EQ(host.saved[0], (folder_ / "a.quo").string());
  EXPECT_EQ(host.saved[1], (folder_ / "b.quo").string());
  EXPECT_EQ(Load(folder_ / "b.quo").PointCount(), 2);
  EXPECT_EQ(Load(folder_ / "a.quo").First().saveDistributions, 1);

  // A file that cannot be opened stops the batch there.
  BatchProcessor stopping(document, driver);
  host.batch = &stopping;
  stopping.StartFiles({(folder_ / "missing.sim").string(), (folder_ / "a.sim").string()});
  host.Drive(driver);
  EXPECT_FALSE(stopping.finished);
  EXPECT_EQ(stopping.batchIndex, 1);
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
  ASSERT_EQ(Runner("export scan.quo --point 0 'histogram:Backscattered Energy' --out e.dat"), 0)
      << Errors();
  EXPECT_EQ(read("e.dat").rfind("Backscattered Energy\nEnergy (KeV)\tHits (Normalized)\n0\t", 0),
            0u);
  ASSERT_EQ(Runner("export scan.quo --point 0 be-by-position --out be.dat"), 0) << Errors();
  const std::string be = read("be.dat");
  EXPECT_EQ(be.rfind("BE by position\nPosition (nm)\tBE Coeff\n0\t", 0), 0u) << be;
  EXPECT_NE(be.find("\n10\t"), std::string::npos) << be;  // the beam positions 0, 10, 20, 30 nm
  EXPECT_NE(be.find("\n30\t"), std::string::npos) << be;
  ASSERT_EQ(Runner("export scan.quo --point 1 trajectories --out t.dat"), 0) << Errors();
  const std::string t = read("t.dat");
  // Trajectories read from a file have no directions, and the export says so first.
  EXPECT_EQ(t.rfind("Directions Rx, Ry, Rz are not stored in simulation files", 0), 0u);
  EXPECT_NE(t.find("\n\t" + std::string(65, '-') + "\t\n\tTrajectory\t0\n\nBackScattered\t"),
            std::string::npos);
  EXPECT_NE(t.find("X\tY\tZ\tRx\tRy\tRz\tEnergy\tRegion\n"), std::string::npos);
  EXPECT_NE(t.find("\tCu\n"), std::string::npos);

  EXPECT_EQ(Runner("export scan.quo --point 1 be-by-position --out x.dat"), 1);
  EXPECT_NE(Errors().find("holds no line-scan results"), std::string::npos);
  EXPECT_EQ(Runner("export scan.quo --point 0 histogram:Nothing --out x.dat"), 1);
  EXPECT_EQ(Runner("export scan.quo --point 9 trajectories --out x.dat"), 1);
  EXPECT_NE(Errors().find("has 4 points; there is no point 9"), std::string::npos);
  EXPECT_EQ(Runner("export scan.quo --point 0 pictures --out x.dat"), 2);
  EXPECT_FALSE(fs::exists(folder_ / "x.dat"));
}

// An electron leaving a silicon substrate through a copper film used to fly through the film
// as if it were silicon, and its last flight put Si K into every slice of the film. No slice
// wholly inside the film may hold silicon's X-rays (this seed met such a flight).
TEST_F(RunnerTest, NoXRaysOfAnElementInSlicesWhereItIsAbsent) {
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
    if (fields >> depth >> generated) slices.emplace_back(depth, generated);
  }
  ASSERT_GT(slices.size(), 10u);
  const double step = slices[1].first - slices[0].first;
  int inFilm = 0;
  for (const auto& [depth, generated] : slices) {
    if (depth + step > 100.0) continue;
    ++inFilm;
    EXPECT_EQ(generated, 0.0) << "slice at " << depth << " nm";
  }
  EXPECT_GT(inFilm, 5);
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
  EXPECT_EQ(prz.rfind("PRZ of Cu\nIntensities:\nKa1: ", 0), 0u) << prz.substr(0, 200);
  EXPECT_NE(prz.find("Depth(nm)\tIntensity: K\tIntensity K ABS\tIntensity: LIII\t"),
            std::string::npos);
  ASSERT_EQ(Runner("export cu.quo --point 0 xray-radial:Cu --out rings.dat"), 0) << Errors();
  EXPECT_EQ(read("rings.dat").rfind("Radial Distribution of Cu\n", 0), 0u);
  ASSERT_EQ(Runner("export cu.quo --point 0 depos --out grid.dat"), 0) << Errors();
  EXPECT_EQ(read("grid.dat").rfind("Energy Density Distribution\nMaximum Energy Density:", 0), 0u);
  EXPECT_EQ(Runner("export cu.quo --point 0 xray:Au --out x.dat"), 1);
}

TEST_F(RunnerTest, ManyRunnersShareOneFolderWithGnuParallel) {
  // The README's recipe: one runner per settings file, all at once, in one folder. One file is
  // broken so that its runner logs an error.
  for (const char* name : {"p1.sim", "p2.sim", "p3.sim", "p4.sim"}) WriteSettings(folder_ / name);
  std::ofstream(folder_ / "broken.sim") << "not a simulation";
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
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;  // no temporary file left
    if (name.find("_error-0.log") != std::string::npos) {
      ++logs;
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
  for (int i = 0; i < 2000 && !fs::exists(backup); ++i) ::usleep(5000);
  ::usleep(50000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be interrupted";
  ASSERT_FALSE(fs::exists(folder_ / "k.quo"));

  DocumentCore interrupted = Load(backup);
  ASSERT_EQ(interrupted.PointCount(), 1);
  const int done = interrupted.First().next->electronsSimulated;
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 30000);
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
  fs::create_directories(folder / "target.quo");  // a folder where the file should go
  DocumentCore document(CopperSettings());
  std::string error;
  EXPECT_FALSE(SaveDocumentFile(document, (folder / "target.quo").string(), &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder / "target.quo"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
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
  for (std::size_t o = 0; o + 16 <= good.size(); ++o) {
    if (good[o] == '*' && good[o + 15] == '\0' && good[o + 1] >= 'A' && good[o + 1] <= 'Z') {
      tags.push_back(o);
    }
  }
  ASSERT_GT(tags.size(), 20u);

  // Runs `info` on the bytes; false when it hung. The peak memory is in KiB (it includes what
  // the spawning test process held, the same for every run, so runs compare with each other).
  const fs::path damaged = folder_ / "damaged.quo";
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
    for (int waited = 0; waited < 1000 && ended == 0; ++waited) {  // up to 10 s
      ended = ::wait4(child, &status, WNOHANG, &usage);
      if (ended == 0) ::usleep(10000);
    }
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
  const long allowed = baseline + 32 * 1024 + 20 * static_cast<long>(good.size() / 1024);

  std::mt19937 random(17);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::int32_t counts[] = {0x7fffffff, -1, 0x40000000};
  // One buffer for every mutant: the test process must not grow while it measures its children.
  std::string m;
  m.reserve(good.size() + 64);
  for (int k = 0; k < 180; ++k) {
    m.assign(good);
    switch (k % 6) {
      case 0:
      case 1:  // a flipped bit
        m[pick(m.size())] ^= static_cast<char>(1 << pick(8));
        break;
      case 2:  // cut short
        m.resize(pick(m.size()));
        break;
      case 3:  // an inflated count, after a tag or anywhere
        std::memcpy(&m[k % 12 == 3 ? tags[pick(tags.size())] + 16 : pick(m.size() - 4)],
                    &counts[pick(3)], 4);
        break;
      case 4:  // a duplicated tag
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
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    DocumentCore document(CopperSettings());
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
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
  fs::remove_all(folder);
}

}  // namespace
