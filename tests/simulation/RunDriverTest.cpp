#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "models/Composition.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "models/absorption/MassAbsorption.h"
#include "models/xray/XRays.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunStatus.h"
#include "support/ScriptedHost.h"

namespace {

// A document whose first Simulation holds a bulk copper sample with the screened Rutherford
// models (no data files) and few electrons per point.
std::unique_ptr<DocumentCore> CopperDocument(int electrons = 40) {
  auto first = std::make_unique<Simulation>();
  Simulation& f = *first;
  f.totalCrossSectionModel = f.partialCrossSectionModel = 3;
  SelectModels(f);
  f.seed = 5;  // a driver's new stream initialises the Press generator from it
  f.generateXRay = 0;
  f.deposEnabled = 0;
  f.electronCount = electrons;
  f.startEnergy = 5.0;
  auto region = std::make_unique<Region>();
  region->name = "Copper";
  DefineElementsFromFormula(*region, "Cu", f, false);
  region->status = 1;
  f.regions.push_back(std::move(region));
  LayOut(f, {100}, MultiLayer, true, 0);
  return std::make_unique<DocumentCore>(std::move(first));
}

std::vector<Simulation*> Points(DocumentCore& document) {
  std::vector<Simulation*> points;
  for (Simulation* s = document.First().next; s; s = s->next) points.push_back(s);
  return points;
}

TEST(RunStatus, ProgressTextsAsTheStatusBarShowsThem) {
  struct Case {
    RunProgress progress;
    RunStatusTexts texts;
  };
  const Case cases[] = {
      {{"Untitled", 0.0, 0.0, true, 0, 0},
       {"Quorel v2.51 Untitled Progress: 0.0%", "Backscattering Coefficient: 0.000000",
        "Elapsed Time: 00:00:00", "Time Remaining: 00:00:00", "Progress: 0.0%"}},
      {{"/data/x.quo", 99.95, 0.3125, true, 3725, 59},
       {"Quorel v2.51 /data/x.quo Progress: 100.0%", "Backscattering Coefficient: 0.312500",
        "Elapsed Time: 01:02:05", "Time Remaining: 00:00:59", "Progress: 100.0%"}},
      // Not the point shown: pane 1 is left alone; hours within the day; no negative spans.
      {{"a.sim", 42.25, 0.5, false, 90061, -5},
       {"Quorel v2.51 a.sim Progress: 42.2%", "", "Elapsed Time: 01:01:01",
        "Time Remaining: 00:00:00", "Progress: 42.2%"}},
  };
  for (const Case& c : cases) {
    const RunStatusTexts texts = DescribeProgress(c.progress);
    EXPECT_EQ(texts.title, c.texts.title);
    EXPECT_EQ(texts.backscatter, c.texts.backscatter);
    EXPECT_EQ(texts.elapsed, c.texts.elapsed);
    EXPECT_EQ(texts.remaining, c.texts.remaining);
    EXPECT_EQ(texts.progress, c.texts.progress);
  }
}

TEST(RunDriver, OnePointFollowsTheStateTable) {
  auto document = CopperDocument();
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  Simulation& f = document->First();
  EXPECT_EQ(f.status, 'n');

  driver.Run();
  ASSERT_EQ(document->PointCount(), 1);
  Simulation& s = *driver.State().runningSimulation;
  EXPECT_EQ(f.status, 'r');
  EXPECT_EQ(s.status, 'r');
  EXPECT_EQ(driver.tickState, 0);
  EXPECT_TRUE(host.timerOn);
  EXPECT_EQ(host.panes[5], "Running");
  EXPECT_GT(s.maxCollisions, 0.0);  // from the pre-run
  // The views: display and tree rebuilt, the point added to the tree, then a plain update.
  ASSERT_EQ(host.hints.size(), 3u);
  EXPECT_EQ(host.hints[0], ViewUpdate::RedrawDisplay | ViewUpdate::RebuildTree);
  EXPECT_TRUE(Has(host.hints[0], ViewUpdate::RebuildTree));
  EXPECT_FALSE(Has(host.hints[0], ViewUpdate::AddRunningPoint));
  EXPECT_EQ(host.hints[1], ViewUpdate::AddRunningPoint);
  EXPECT_EQ(host.hints[2], ViewUpdate::Plain);
  EXPECT_EQ(s.electronsSimulated, 0);
  EXPECT_EQ(document->currentSimulation, &s);

  driver.Pause();
  EXPECT_EQ(s.status, 'p');
  EXPECT_EQ(driver.tickState, 2);
  EXPECT_FALSE(host.timerOn);
  EXPECT_EQ(host.panes[5], "Paused");
  driver.Pause();
  EXPECT_EQ(s.status, 'r');
  EXPECT_EQ(driver.tickState, 0);
  EXPECT_TRUE(host.timerOn);

  // One electron per tick: after the last one the next tick marks the point complete (the
  // timer still on), and the tick after that ends it.
  host.millisecondsPerReading = 300;
  driver.electronsPerTick = 1;
  while (s.electronsSimulated < s.electronCount) driver.OnTimer();
  driver.OnTimer();
  EXPECT_EQ(driver.tickState, 1);
  EXPECT_EQ(f.status, 'r');
  EXPECT_TRUE(host.timerOn);
  driver.OnTimer();  // ends the point and the series
  EXPECT_EQ(f.status, 'f');
  EXPECT_EQ(s.status, 'f');
  EXPECT_FALSE(host.timerOn);
  EXPECT_EQ(host.panes[5], "Stopped");
  EXPECT_EQ(host.beeps, 1);
  driver.OnTimer();  // a stray tick after the end changes nothing
  EXPECT_EQ(host.beeps, 1);

  EXPECT_EQ(s.electronsSimulated, 40);
  EXPECT_EQ(host.panes[4], "Progress: 100.0%");
  char coefficient[64];
  std::snprintf(coefficient, sizeof coefficient, "Backscattering Coefficient: %.6f",
                s.backscatteredCount / 40);
  EXPECT_EQ(host.panes[1], coefficient);
  EXPECT_EQ(host.panes[2], "Elapsed Time: 00:00:00");
  EXPECT_EQ(host.title, "Quorel v2.51 Untitled");
  // After a single point the first Simulation holds start + 1 keV and end = start.
  EXPECT_EQ(f.beamEnergy, 6.0);
  EXPECT_EQ(f.endEnergy, 5.0);
  // The histograms were collected and normalised.
  ASSERT_NE(s.maxDepthHistogram, nullptr);
  double sum = 0;
  for (double v : s.maxDepthHistogram->values) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(s.beByPosition.size(), 1u);
  EXPECT_EQ(s.beByPosition[0], s.backscatterCoefficient);
}

// What a run tells its observer, in order, for a two-energy series of a document with a file
// name: the start (the name already the results file's), each point begun, its trajectories and
// progress, its end, and the end of the series; the run ticks only between start and end.
TEST(RunDriver, TellsItsObserverWhatHappensInOrder) {
  struct Recorder : ScriptedHost {
    void Ticking(bool on) override {
      ScriptedHost::Ticking(on);
      Note(on ? "ticking" : "still");
    }
    void Started(const RunStarted& e) override { Note("started " + e.path); }
    void PointBegun(const PointStarted& e) override {
      Note("begun " + std::to_string(e.index) + (e.shown ? " shown" : ""));
      tracked = 0;
    }
    void Tracked(const TrajectoryFinished& e) override {
      ++tracked;
      EXPECT_FALSE(e.trajectory.points.empty());
    }
    void Progressed(const RunProgress& p) override {
      ScriptedHost::Progressed(p);
      last = p;
    }
    void PointEnded(const PointFinished& e) override {
      Note("ended " + std::to_string(e.index) + " after " + std::to_string(tracked) + " at " +
           std::to_string(last.electronsDone) + "/" + std::to_string(last.electronsTotal));
      EXPECT_EQ(e.point.status, 'f');
    }
    void SeriesEnded(const SeriesFinished& e) override {
      Note("series " + e.path + " " + std::to_string(e.points));
    }
    void Note(const std::string& what) {
      if (events.empty() || events.back() != what) events.push_back(what);
    }
    std::vector<std::string> events;
    int tracked = 0;
    RunProgress last;
  };
  auto document = CopperDocument(12);
  document->path = "/data/cu.sim";
  Simulation& f = document->First();
  f.multipleEnergies = 1;
  f.endEnergy = 6.0;
  f.energyStep = 1.0;
  Recorder host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  const std::vector<std::string> expected = {"started /data/cu.quo",
                                             "begun 0 shown",
                                             "ticking",
                                             "still",
                                             "ended 0 after 12 at 12/12",
                                             "begun 1",
                                             "ticking",
                                             "still",
                                             "ended 1 after 12 at 12/12",
                                             "series /data/cu.quo 2"};
  EXPECT_EQ(host.events, expected);
  EXPECT_EQ(host.last.pointIndex, 1);
  EXPECT_EQ(host.last.beamEnergy, 6.0);
}

// The generators belong to the run: the points of a run, and the runs of one driver, continue
// one sequence; selecting the Mersenne Twister restarts it from the seed at the next run; and a
// second driver (another document) neither disturbs nor shares the first one's sequence.
TEST(RunDriver, TheRunOwnsItsRandomSequence) {
  // The deepest point reached: the same only for the same sequence of numbers.
  const auto coefficient = [](DocumentCore& document) { return document.First().next->maxZ; };
  auto document = CopperDocument(30);
  Simulation& f = document->First();
  f.randomGenerator = 1;
  SelectModels(f);
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  const double first = coefficient(*document);

  auto other = CopperDocument(30);
  RunDriver disturbing(*other, host, host);
  disturbing.Run();  // interleaved with the next run of the first driver
  driver.Run();
  while (driver.TimerActive() || disturbing.TimerActive()) {
    if (disturbing.TimerActive()) disturbing.OnTimer();
    if (driver.TimerActive()) driver.OnTimer();
  }
  const double continued = coefficient(*document);
  EXPECT_NE(continued, first);  // the sequence went on

  SelectModels(f);  // the Twister selected again: its sequence restarts from the seed
  driver.Run();
  host.Drive(driver);
  EXPECT_EQ(coefficient(*document), first);
}

// Beam x of each point of a run, in the order simulated.
std::vector<double> ScanPositions(RunDriver& driver) {
  std::vector<double> positions;
  for (int tick = 0; tick < 100000 && driver.TimerActive(); ++tick) {
    const double x = driver.State().runningSimulation->beamX;
    if (positions.empty() || positions.back() != x) positions.push_back(x);
    driver.OnTimer();
  }
  return positions;
}

TEST(RunDriver, LineScanSimulatesEveryPositionInOrder) {
  struct Case {
    double from, to, step;
    std::vector<double> positions;
  };
  // A range that is not a whole number of steps ends at its last position inside it; one a
  // rounding error short of a whole number (0.3 / 0.1) keeps its end.
  const Case cases[] = {
      {0, 100, 25, {0, 25, 50, 75, 100}},
      {-200, 200, 30, {-200, -170, -140, -110, -80, -50, -20, 10, 40, 70, 100, 130, 160, 190}},
      {0, 0.3, 0.1, {0, 0.1, 0.2, 0.1 * 3}},
  };
  for (const Case& c : cases) {
    for (int conserve : {1, 0}) {
      SCOPED_TRACE(::testing::Message()
                   << c.from << ":" << c.to << ":" << c.step << " conserve " << conserve);
      auto document = CopperDocument(25);
      Simulation& f = document->First();
      f.lineScan = 1;
      f.scanFrom = c.from;
      f.scanTo = c.to;
      f.scanStep = c.step;
      f.conservePointData = conserve;
      ScriptedHost host;
      RunDriver driver(*document, host, host);
      driver.Run();
      EXPECT_EQ(ScanPositions(driver), c.positions);
      Simulation& holder = *Points(*document).front();
      EXPECT_EQ(holder.lineScanCount, static_cast<int>(c.positions.size()));
      ASSERT_EQ(holder.beByPosition.size(), c.positions.size());
      EXPECT_EQ(document->PointCount(), conserve ? static_cast<int>(c.positions.size()) : 1);
      if (conserve) {  // each point wrote its own slot
        std::vector<double> coefficients;
        for (Simulation* s : Points(*document)) coefficients.push_back(s->backscatterCoefficient);
        EXPECT_EQ(holder.beByPosition, coefficients);
      }
    }
  }
}

TEST(RunDriver, AScanStoppedOrResumedMidwayKeepsEachPointInItsOwnSlot) {
  auto scan = [] {
    auto document = CopperDocument(20);
    Simulation& f = document->First();
    f.lineScan = 1;
    f.scanFrom = 0;
    f.scanTo = 100;
    f.scanStep = 25;
    return document;
  };
  auto untilPosition = [](RunDriver& driver, double x) {
    driver.electronsPerTick = 3;
    for (int tick = 0; tick < 1000 && driver.TimerActive(); ++tick) {
      const Simulation& running = *driver.State().runningSimulation;
      if (running.beamX == x && running.electronsSimulated > 0) return;
      driver.OnTimer();
    }
    FAIL() << "the scan never reached x = " << x;
  };
  {  // Stop during the third position: its coefficient lands in the third slot.
    auto document = scan();
    ScriptedHost host;
    host.millisecondsPerReading = 300;  // ticks of a steady three electrons
    RunDriver driver(*document, host, host);
    driver.Run();
    untilPosition(driver, 50);
    driver.Stop();
    host.Drive(driver);
    const std::vector<Simulation*> points = Points(*document);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(
        points.front()->beByPosition,
        (std::vector<double>{points[0]->backscatterCoefficient, points[1]->backscatterCoefficient,
                             points[2]->backscatterCoefficient, 0, 0}));
  }
  {  // Paused during the second position and resumed by another driver, as after reading the
     // document back: the scan goes on from there and fills every slot in order.
    auto document = scan();
    ScriptedHost host;
    host.millisecondsPerReading = 300;
    auto driver = std::make_unique<RunDriver>(*document, host, host);
    driver->Run();
    untilPosition(*driver, 25);
    driver->Pause();
    driver.reset();
    ScriptedHost resumed;
    resumed.answerYes = true;
    RunDriver again(*document, resumed, resumed);
    again.Run();
    ASSERT_EQ(resumed.questions.size(), 1u);
    EXPECT_EQ(ScanPositions(again), (std::vector<double>{25, 50, 75, 100}));
    std::vector<double> coefficients;
    for (Simulation* s : Points(*document)) coefficients.push_back(s->backscatterCoefficient);
    ASSERT_EQ(coefficients.size(), 5u);
    EXPECT_EQ(Points(*document).front()->beByPosition, coefficients);
  }
}

TEST(RunDriver, SurfaceRadiusProfileIntegratesToTheBackscatteringCoefficient) {
  // Backscattered electrons per incident electron and nm², over the rings' areas: η. The
  // beam sits off the origin, as at a line-scan position: radii count from its axis.
  auto document = CopperDocument(2000);
  Simulation& f = document->First();
  f.scanFrom = 150;
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  const Simulation& s = *Points(*document).front();
  ASSERT_EQ(s.beamX, 150);
  const Distribution& h = *s.surfaceRadiusHistogram;
  double integral = 0.0;
  for (int i = 0; i < h.BinCount(); ++i) {
    const double r0 = h.ValueOfBin(i), r1 = h.ValueOfBin(i + 1);
    integral += h.values[static_cast<std::size_t>(i)] * 3.141592654 * (r1 * r1 - r0 * r0);
  }
  const double inRange = static_cast<double>(h.hitCount) / s.electronsSimulated;
  EXPECT_NEAR(integral, inRange, 1e-12);
  EXPECT_GT(s.backscatterCoefficient, 0.2);
  EXPECT_NEAR(inRange, s.backscatterCoefficient, 0.01);  // hardly any beyond the range
}

TEST(RunDriver, EnergySeriesKeepsEveryPointAndStopEndsAfterTheCurrentOne) {
  auto document = CopperDocument(20);
  Simulation& f = document->First();
  f.multipleEnergies = 1;
  f.startEnergy = 5;
  f.endEnergy = 15;
  f.energyStep = 5;
  f.conservePointData = 0;  // each energy is its own scan holder: all are kept
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  std::vector<double> energies;
  for (Simulation* s : Points(*document)) energies.push_back(s->beamEnergy);
  EXPECT_EQ(energies, (std::vector<double>{5, 10, 15}));

  driver.Run();
  driver.electronsPerTick = 3;
  driver.OnTimer();
  driver.Stop();
  host.Drive(driver);
  ASSERT_EQ(document->PointCount(), 1);
  EXPECT_EQ(Points(*document).front()->electronsSimulated, 3);
  EXPECT_EQ(f.status, 'f');
}

// Progress updates the coefficient only now and then: a point stopped between two updates must
// still hold the coefficient of the electrons it simulated.
TEST(RunDriver, APointStoppedEarlyHoldsTheCoefficientOfItsElectrons) {
  auto document = CopperDocument(1000);
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  driver.electronsPerTick = 40;
  driver.OnTimer();
  driver.Stop();
  host.Drive(driver);
  const Simulation& point = *Points(*document).front();
  ASSERT_EQ(point.electronsSimulated, 40);
  EXPECT_GT(point.backscatteredCount, 0);
  EXPECT_EQ(point.backscatterCoefficient, point.backscatteredCount / 40);
}

TEST(RunDriver, AnEnergySeriesKeepsItsEndThroughRounding) {
  auto document = CopperDocument(5);
  Simulation& f = document->First();
  f.multipleEnergies = 1;
  f.startEnergy = 1.0;
  f.endEnergy = 2.0;
  f.energyStep = 0.1;  // ten additions of 0.1 overshoot 2 by a rounding unit
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  std::vector<double> energies;
  for (Simulation* s : Points(*document)) energies.push_back(s->beamEnergy);
  ASSERT_EQ(energies.size(), 11u);
  for (std::size_t i = 0; i < energies.size(); ++i) {
    EXPECT_EQ(energies[i], 1.0 + static_cast<double>(i) * 0.1) << i;
  }
}

TEST(RunDriver, TrajectoryRetentionModes) {
  struct Case {
    int retention, sampling, displayed;
    std::size_t kept;
  };
  const Case cases[] = {{2, 0, 200, 221}, {2, 1, 100, 100}, {1, 0, 200, 300}, {0, 0, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "retention " << c.retention << " sampling " << c.sampling);
    auto document = CopperDocument(300);
    Simulation& f = document->First();
    f.startEnergy = 1.0;  // short trajectories
    f.trajectoryRetention = c.retention;
    f.retentionSampling = c.sampling;
    f.displayedTrajectories = c.displayed;
    ScriptedHost host;
    RunDriver driver(*document, host, host);
    driver.Run();
    host.Drive(driver);
    const Simulation& s = *Points(*document).front();
    EXPECT_EQ(s.trajectories.size(), c.kept);
    // Electrons are tracked into one reused buffer: each kept one must hold its own path, no
    // longer than it is.
    for (const Trajectory& t : s.trajectories) {
      ASSERT_EQ(t.retained, 1);
      ASSERT_EQ(t.points.size(), static_cast<std::size_t>(t.collisionCount) + 1);
      EXPECT_EQ(t.points.capacity(), t.points.size());
      EXPECT_EQ(t.backscattered == 1, t.lastPoint().z < 0);
    }
  }
}

TEST(RunDriver, KeptTrajectoriesStayWithinTheirBudget) {
  for (const auto& [threads, lanes] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{2, 4}}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads, lanes " << lanes);
    auto document = CopperDocument(300);
    Simulation& f = document->First();
    f.trajectoryRetention = 1;  // All
    ScriptedHost host;
    RunDriver driver(*document, host, host);
    driver.threads = threads;
    driver.lanes = lanes;
    driver.keptPointBudget = 2000;
    driver.Run();
    host.Drive(driver);
    const Simulation& s = *Points(*document).front();
    std::size_t points = 0;
    for (const Trajectory& t : s.trajectories) {
      points += t.points.size();
      // Tracked in a worker's copy of the point, a kept trajectory still names the point's own
      // regions (the copy is gone).
      for (const TrajectoryPoint& p : t.points) ASSERT_EQ(p.region, s.regions.front());
    }
    EXPECT_LE(points, 2000u);
    EXPECT_GT(s.trajectories.size(), 0u);
    EXPECT_LT(s.trajectories.size(), 300u);
    EXPECT_EQ(s.electronsSimulated, 300);  // the run itself goes on
    ASSERT_EQ(host.messages.size(), 1u);   // told once
    EXPECT_EQ(host.messages[0].second, "Simulation Notice!");
  }
}

TEST(RunDriver, ElectronsPerTickFollowsTheTickDuration) {
  auto document = CopperDocument(100000);
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.millisecondsPerReading = 50;  // every tick lasts 50 ms: doubles
  driver.OnTimer();
  EXPECT_EQ(driver.electronsPerTick, 20);
  host.millisecondsPerReading = 300;  // within 200 … 500 ms: unchanged
  driver.OnTimer();
  EXPECT_EQ(driver.electronsPerTick, 20);
  host.millisecondsPerReading = 600;  // too long: halves, but never below 5
  for (int i = 0; i < 4; ++i) driver.OnTimer();
  EXPECT_EQ(driver.electronsPerTick, 5);
}

TEST(RunDriver, ResumesALoadedRunOrStartsAfresh) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    auto document = CopperDocument(30);
    Simulation& f = document->First();
    f.status = 'r';
    f.beamEnergy = 6.0;  // already advanced past the only point
    auto point = std::make_unique<Simulation>(f);
    point->beamEnergy = 5.0;
    point->electronsSimulated = 12;
    point->status = 'p';
    point->beByPosition.assign(1, 0.0);
    point->lineScanCount = 1;
    point->electronCount = 30;
    document->chain.push_back(std::move(point));
    ScriptedHost host;
    host.answerYes = yes;
    RunDriver driver(*document, host, host);
    driver.Run();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].first, "Do you wish to resume this simulation?");
    EXPECT_EQ(host.questions[0].second, "Resume Option");
    host.Drive(driver);
    ASSERT_EQ(document->PointCount(), 1);
    EXPECT_EQ(Points(*document).front()->electronsSimulated, 30);
    EXPECT_EQ(f.status, 'f');
  }
}

TEST(RunDriver, RefusesAnInvalidSampleAndRenamesSavedDocuments) {
  DocumentCore empty;
  ScriptedHost host;
  RunDriver refusing(empty, host, host);
  refusing.Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, "Please create a sample.");
  EXPECT_EQ(host.messages[0].second, "Sample Error");
  EXPECT_EQ(empty.PointCount(), 0);

  auto document = CopperDocument(400);
  document->path = "/data/x.sim";
  Simulation& f = document->First();
  f.backupMinutes = 2;
  RunDriver driver(*document, host, host);
  std::vector<std::string> backups;
  driver.backupWriter = [&](DocumentCore&, const std::string& path) { backups.push_back(path); };
  driver.Run();
  EXPECT_EQ(document->path, "/data/x.quo");
  EXPECT_EQ(f.saveDistributions, 1);
  driver.OnTimer();
  EXPECT_TRUE(backups.empty());
  host.seconds += 121;  // two minutes later
  driver.OnTimer();
  EXPECT_EQ(backups, (std::vector<std::string>{"/data/x.quo.bak"}));
}

}  // namespace

namespace {

TEST(RunDriver, RangeModelsSizeThePoint) {
  // Copper at 5 keV: Z 29, A 63.546, pure density 8.96 g/cm³ (the element table's values).
  const double z = 29, a = 63.546, rho = 8.96, e = 5.0;
  const double kanaya = 27.6 * a * std::pow(e, 1.67) / (std::pow(z, 0.89) * rho);
  const double brantley =
      std::pow(e, 1.755 - 0.0074 * z + 3e-5 * z * z) * (0.0054 * z * z + 1.5 * z + 43.04) / rho;
  for (int model : {0, 1, 2, 3}) {
    SCOPED_TRACE(model);
    auto document = CopperDocument(10);
    Simulation& f = document->First();
    f.maxRangeModel = model;
    f.rangeFactor = 1.5;
    ScriptedHost host;
    RunDriver driver(*document, host, host);
    driver.Run();
    const Simulation& s = *driver.State().runningSimulation;
    const double expected = model == 1   ? kanaya * 1.5
                            : model == 2 ? brantley * 1.5
                                         : s.maxZ * 1.5;  // simulated (and fixed): the pre-run
    EXPECT_NEAR(s.maximumRange, expected, 1e-9 * expected);
    EXPECT_DOUBLE_EQ(s.lateralRange, std::fabs(s.maxX - s.minX) * 1.5);
    EXPECT_DOUBLE_EQ(s.collisionScale, 1.5 * s.maxCollisions);
    EXPECT_DOUBLE_EQ(s.xrayDepthStep, s.maximumRange / 500);
  }
}

}  // namespace

namespace {

TEST(RunDriver, ExitWindowAndSensorDecideWhatCounts) {
  // A sensor of uniform response 1 counts every backscattered electron with weight 1.
  auto document = CopperDocument(200);
  Simulation& f = document->First();
  f.useSensor = 1;
  ASSERT_TRUE(f.AllocateSensorMatrix());
  for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) f.sensorMatrix[i] = 1.0;
  f.divisionSizeX = f.divisionSizeY = 1e6;  // a sensor far larger than any exit path
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  const Simulation& counted = *document->First().next;
  EXPECT_GT(counted.backscatteredCount, 0.0);
  EXPECT_EQ(counted.sensorBackscatteredSum, counted.backscatteredCount);
  EXPECT_EQ(counted.sensorBackscatterCoefficient, counted.backscatterCoefficient);
  EXPECT_EQ(counted.sensorBeByPosition.size(), 1u);

  // A window that no exit elevation fits: nothing counts as backscattered.
  f.beAngleMinimum = 91;
  driver.Run();
  host.Drive(driver);
  const Simulation& none = *document->First().next;
  EXPECT_EQ(none.backscatteredCount, 0.0);
  EXPECT_EQ(none.backscatteredEnergyHistogram->hitCount, 0);
  EXPECT_EQ(none.transmittedEnergyHistogram->hitCount, 200);
}

}  // namespace

// Energy conservation: in bulk copper with a grid wide and deep enough to hold every
// trajectory, the grid holds per electron the beam energy less what the backscattered electrons
// carry out and less the minimum energy left in each electron that stops. Only the part of a
// backscattered electron's last flight run more than one grid layer above the surface is lost.
TEST(RunDriver, DepositionGridHoldsTheEnergyTheElectronsLeaveInTheSample) {
  auto document = CopperDocument(400);
  Simulation& f = document->First();
  f.startEnergy = 10.0;
  f.deposEnabled = 1;
  f.rangeFactor = 3.0;
  f.trajectoryRetention = 1;
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  const Simulation& s = *Points(*document).front();
  ASSERT_EQ(s.electronsSimulated, 400);
  ASSERT_EQ(s.EnergyGrid.size(), 50u * 50u * 50u);

  double carriedOut = 0.0, left = 0.0;
  for (const Trajectory& t : s.trajectories) {
    ASSERT_FALSE(t.transmitted);
    (t.backscattered ? carriedOut : left) += t.lastPoint().energy;
  }
  const double expected = f.startEnergy - (carriedOut + left) / 400.0;
  double total = 0.0;
  for (double cell : s.EnergyGrid) total += cell;
  EXPECT_NEAR(total, expected, 1e-4 * f.startEnergy);
  EXPECT_GT(s.MaxEnergyDensity, 0.0);
  RecordProperty("DepositedKeV", std::to_string(total));
  RecordProperty("ExpectedKeV", std::to_string(expected));
  std::printf("deposited %.7f keV per electron, expected %.7f keV\n", total, expected);
}

// Bulk copper at 15 keV with X-rays, run to its end: `electrons` electrons, `slices` depth
// slices, the default models or (`rutherford`) the screened Rutherford ones.
std::unique_ptr<DocumentCore> CopperXRayRun(int seed, int electrons, int slices,
                                            bool rutherford = false) {
  QuickRunSettings settings;
  settings.seed = seed;
  if (rutherford) settings.totalCrossSectionModel = settings.partialCrossSectionModel = 3;
  auto first = BuildLayeredSimulation({{"Copper", "Cu", 0.0, 0.0}}, settings);
  first->electronCount = electrons;
  first->startEnergy = 15.0;
  first->deposEnabled = 0;
  first->generateXRay = 1;
  first->xrayDepthDivisions = slices;
  auto document = std::make_unique<DocumentCore>(std::move(first));
  ScriptedHost host;
  RunDriver driver(*document, host, host);
  driver.Run();
  host.Drive(driver);
  for (const auto& [text, caption] : host.messages) ADD_FAILURE() << caption << ": " << text;
  return document;
}

// φ(ρz) of Cu K in bulk copper at 15 keV with the default models: the surface value, the depth
// and height of the maximum and the X-ray range lie where measurements put them (φ(0) about
// 1.3, maximum about 1.7 near 70 µg/cm², generation ending near 400 µg/cm²).
TEST(RunDriver, CopperKPhiRhoZLiesWhereMeasurementsPutIt) {
  auto document = CopperXRayRun(11, 3000, 100);
  const Simulation& s = *Points(*document).front();
  const Element_Info& cu = *s.regions.begin()->elements.begin();
  const std::vector<double>& phi = cu.depthGenerated[0];
  ASSERT_EQ(phi.size(), 100u);
  const double massPerSlice = s.xrayDepthStep * 8.96 * 0.1;  // µg/cm² per slice
  const auto peak = std::max_element(phi.begin(), phi.end());
  const double peakDepth = (static_cast<double>(peak - phi.begin()) + 0.5) * massPerSlice;
  std::size_t end = phi.size();
  while (end > 0 && phi[end - 1] < 0.02 * *peak) --end;
  const double range = static_cast<double>(end) * massPerSlice;
  std::printf("Cu K 15 keV: phi(0) %.3f, max %.3f at %.0f ug/cm2, zero near %.0f ug/cm2\n", phi[0],
              *peak, peakDepth, range);
  EXPECT_NEAR(phi[0], 1.3, 0.2);
  EXPECT_NEAR(*peak, 1.7, 0.25);
  EXPECT_NEAR(peakDepth, 70, 35);
  EXPECT_NEAR(range, 400, 80);
  // Emission towards a 40° detector loses little of copper's own K line; the L line, far more.
  EXPECT_GT(cu.emittedIntensity[0], 0.9 * cu.generatedIntensity[0]);
  EXPECT_LT(cu.emittedIntensity[0], cu.generatedIntensity[0]);
  EXPECT_LT(cu.emittedIntensity[1], 0.8 * cu.generatedIntensity[1]);
  // The series keeps the emitted totals by beam position.
  ASSERT_EQ(s.xrayByPosition.size(), 1u);
  EXPECT_EQ(s.xrayByPosition[0].intensities[0][0], cu.emittedIntensity[0]);
}

TEST(RunDriver, MovingTheDetectorFollowsTheAbsorptionLaw) {
  auto document = CopperXRayRun(3, 1000, 200);
  Simulation& s = *Points(*document).front();
  Element_Info& cu = *s.regions.begin()->elements.begin();
  const std::array<double, 3> tracked = cu.emittedIntensity;
  const std::array<double, 9> lines = cu.lineIntensity;
  auto shell = [](std::size_t line) { return line < 4 ? 0 : line < 8 ? 1 : 2; };

  // At the same angle the slices give back what the run found flight by flight, and every
  // line keeps its share of its shell.
  RecomputeEmission(s);
  EXPECT_NEAR(cu.emittedIntensity[0], tracked[0], 0.002 * tracked[0]);
  EXPECT_NEAR(cu.emittedIntensity[1], tracked[1], 0.01 * tracked[1]);
  for (std::size_t k = 0; k < 9; ++k) {
    if (tracked[shell(k)] == 0) continue;
    EXPECT_NEAR(cu.lineIntensity[k] / cu.emittedIntensity[shell(k)], lines[k] / tracked[shell(k)],
                1e-9)
        << "line " << k;
  }

  // From 40° to 20° take-off, Cu L (strongly absorbed) escapes as exp(−χρz) over its generated
  // depth distribution, χ = (μ/ρ) / sin ψ.
  s.takeOffAngle = 20.0;
  BuildAbsorptionTable(s);
  RecomputeEmission(s);
  const double mu = s.absorptionTable[28][28][1];  // Cu L in Cu, cm²/g
  const double rho = s.regions.begin()->density;
  double generated = 0.0, emitted = 0.0;
  for (std::size_t i = 0; i < cu.depthGenerated[1].size(); ++i) {
    const double z = (static_cast<double>(i) + 0.5) * s.xrayDepthStep * 1e-7;  // cm
    generated += cu.depthGenerated[1][i];
    emitted +=
        cu.depthGenerated[1][i] * std::exp(-mu * rho * z / std::sin(20.0 * 3.141592654 / 180.0));
  }
  EXPECT_GT(mu, 1000.0);
  EXPECT_NEAR(cu.emittedIntensity[1] / cu.generatedIntensity[1], emitted / generated, 1e-6);
  EXPECT_LT(cu.emittedIntensity[1], 0.95 * tracked[1]);
}

// The batch estimate of an X-ray total's error agrees with the spread of independent runs.
TEST(RunDriver, XRayTotalsCarryTheirStatisticalError) {
  std::vector<double> totals, estimates;
  for (int seed = 1; seed <= 8; ++seed) {
    auto document = CopperXRayRun(seed, 300, 50, true);
    const Element_Info& cu = *Points(*document).front()->regions.begin()->elements.begin();
    totals.push_back(cu.generatedIntensity[0]);
    estimates.push_back(cu.generatedRelativeError[0]);
    EXPECT_GT(cu.emittedRelativeError[0], 0.0);
  }
  double mean = 0.0, estimate = 0.0;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    mean += totals[i] / totals.size();
    estimate += estimates[i] / estimates.size();
  }
  double variance = 0.0;
  for (double t : totals) variance += (t - mean) * (t - mean) / (totals.size() - 1);
  const double observed = std::sqrt(variance) / mean;
  std::printf("Cu K, 300 electrons: relative error estimated %.4f, observed over 8 runs %.4f\n",
              estimate, observed);
  EXPECT_GT(estimate, 0.0);
  // Eight runs pin the observed spread to within about a factor 1.6 (95 %).
  EXPECT_GT(estimate, observed / 2.0);
  EXPECT_LT(estimate, observed * 2.0);
}
