#include "simulation/run/RunDriver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/Random.h"
#include "models/SelectModels.h"
#include "models/absorption/MassAbsorption.h"
#include "models/xray/XRayCollector.h"
#include "models/xray/XRays.h"
#include "results/Deposition.h"
#include "results/Detector.h"
#include "results/Distribution.h"
#include "results/Histograms.h"
#include "results/PointResults.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunObserver.h"
#include "simulation/run/RunStatus.h"
#include "simulation/run/WorkerPool.h"
#include "simulation/tracking/LaneTracking.h"
#include "simulation/tracking/Tracking.h"

namespace {

constexpr int kPreRunElectrons = 20;

// Hands over a trajectory to keep, its points trimmed to their number: the buffer it was tracked
// in is reused from electron to electron and may be far larger, from an earlier long electron.
std::unique_ptr<Trajectory> TakeForKeeping(std::unique_ptr<Trajectory>& scratch) {
  std::unique_ptr<Trajectory> kept = std::move(scratch);
  kept->points.shrink_to_fit();
  kept->retained = 1;
  return kept;
}
constexpr int kLargestBatch = 1 << 30;

// Range estimate (nm) of an electron of E keV in a pure element, by the Kanaya-Okayama or the
// Brantley formula; -1 for the other range models.
double ElementRange(int model, const Element_Info& e, double energy) {
  const double z = e.z, a = e.atomicWeight, rho = e.density;
  if (model == 1) return 27.6 * a * std::pow(energy, 1.67) / (std::pow(z, 0.89) * rho);
  if (model == 2) {
    return std::pow(energy, 1.755 - 0.0074 * z + 3e-5 * z * z) *
           (0.0054 * z * z + 1.5 * z + 43.04) / rho;
  }
  return -1.0;
}

bool SameSymbol(const std::string& symbol, const Element_Info& e) {
  return symbol.size() >= 1 && symbol[0] == e.symbol[0] &&
         (symbol.size() > 1 ? symbol[1] : '\0') == e.symbol[1];
}

}  // namespace

RunDriver::RunDriver(DocumentCore& document, RunObserver& observer, RunClock& clock)
    : document_(document), observer_(observer), clock_(clock) {}

RunDriver::~RunDriver() = default;

void RunDriver::StartTimer() {
  timerActive_ = true;
  observer_.Ticking(true);
}

void RunDriver::StopTimer() {
  timerActive_ = false;
  observer_.Ticking(false);
}

void RunDriver::TellAbsorptionProblem(const std::string& problem) {
  if (!problem.empty()) observer_.Message({problem, "Error!", MessageIcon::Error});
}

void RunDriver::Run() {
  Simulation& f = document_.First();
  if (f.status == 'p' || f.status == 'r') {
    if (observer_.ResumeInterrupted()) {
      Resume();
      return;
    }
  }
  if (auto problem = Validate(f)) {
    observer_.Message({*problem, "Sample Error", MessageIcon::Error});
    return;
  }
  if (document_.path != "Untitled") {
    document_.path = ResultsPathFor(document_.path);
    f.saveSettings = f.saveRegions = f.saveTrajectories = f.saveDistributions = 1;
  }
  // The Twister restarts from the seed of the last model selection that chose it.
  for (Simulation* s = &f; s; s = s->next) TakeTwisterSeed(*s, random_);
  document_.DestroyPoints();
  state_ = RunState();
  document_.currentSimulation = state_.runningSimulation = &f;
  f.selectedDisplay = 0;
  observer_.Started({document_.path});
  TellAbsorptionProblem(BuildAbsorptionTable(f));
  f.sectionTreeStale = 1;
  observer_.ViewsChanged(ViewUpdate::RedrawDisplay | ViewUpdate::RebuildTree);

  f.beamEnergy = f.startEnergy;
  if (!f.multipleEnergies) {
    f.endEnergy = f.startEnergy;
    f.energyStep = 1.0;
  }
  f.beamX = f.scanFrom;
  f.beamY = 0.0;
  f.status = 'r';
  keptBudgetTold_ = false;
  const std::int64_t now = clock_.CalendarSeconds();
  state_.runStart = state_.lastDisplayUpdate = state_.lastBackup = now;
  StartNextPoint();
}

namespace {

// Whether the energy of the next point is still part of the series: up to the end energy, an
// energy a rounding error past it included (1 + 10 × 0.1 may come out above 2).
bool WithinSeries(const Simulation& f) {
  const double slack =
      f.multipleEnergies ? 1e-9 * std::max(std::fabs(f.endEnergy), f.energyStep) : 0.0;
  return f.beamEnergy <= f.endEnergy + slack;
}

}  // namespace

void RunDriver::StartNextPoint() {
  Simulation& f = document_.First();
  if (WithinSeries(f)) {
    // A point is a copy of the settings and a deep copy of the sample. Where the default
    // presets select the Mersenne Twister, a point constructed from them restarts it from the
    // moment of its construction, as every Simulation that selects it does.
    if (reseedTwisterEachPoint) {
      SeedMersenneTwister(random_, static_cast<std::uint32_t>(SeedFromClock(
                                       static_cast<std::time_t>(clock_.CalendarSeconds()))));
    }
    auto point = std::make_unique<Simulation>(f);
    Simulation& s = *point;
    state_.runningSimulation = &s;
    state_.pointIndex += 1;
    if (state_.pointCounter == 0) state_.scanHolder = &s;
    Simulation& holder = *state_.scanHolder;
    // pointCounter holds the index of the position being started (0 for a scan's first).
    state_.scanIndex = f.lineScan ? state_.pointCounter : 0;

    double range = -1.0;
    for (const Region& region : s.regions) {
      for (const Element_Info& element : region.elements) {
        if (state_.pointCounter == 0 && f.generateXRay) {
          const bool known = std::any_of(holder.xrayByPosition.begin(), holder.xrayByPosition.end(),
                                         [&](const Simulation::LineScanXRay& entry) {
                                           return SameSymbol(entry.symbol, element);
                                         });
          if (!known) {
            const auto count = static_cast<std::size_t>(f.LineScanCount());
            holder.xrayByPosition.push_back(
                {std::string(element.symbol.data()),
                 {std::vector<double>(count), std::vector<double>(count),
                  std::vector<double>(count)}});
          }
        }
        if (f.maxRangeModel == 1 || f.maxRangeModel == 2) {
          range = std::max(range, ElementRange(f.maxRangeModel, element, s.beamEnergy));
        }
      }
    }
    s.maximumRange = range * f.rangeFactor;
    if (state_.pointCounter == 0) {
      holder.lineScanCount = f.LineScanCount();
      holder.beByPosition.assign(static_cast<std::size_t>(holder.lineScanCount), 0.0);
      if (f.useSensor) {
        holder.sensorBeByPosition.assign(static_cast<std::size_t>(holder.lineScanCount), 0.0);
      }
    }
    if (f.beamEnergy == f.startEnergy && f.beamX == f.scanFrom) document_.currentSimulation = &s;
    document_.chain.push_back(std::move(point));
    BeginPoint();

    // The first Simulation always holds the parameters of the next point.
    // A scan runs exactly the positions its arrays hold, from + i * step.
    const int nextIndex = state_.scanIndex + 1;
    if (f.lineScan && f.scanStep > 0 && nextIndex < holder.lineScanCount) {
      f.beamX = f.LineScanPosition(nextIndex);
      state_.pointCounter = nextIndex;
    } else {
      if (!f.multipleEnergies) {
        f.beamEnergy = f.energyStep + f.endEnergy;
      } else if (f.energyStep > 0) {
        // Each energy from the start, not by repeated additions whose rounding piles up.
        state_.energyIndex += 1;
        f.beamEnergy = f.startEnergy + state_.energyIndex * f.energyStep;
      } else {
        f.beamEnergy = f.endEnergy + 1.0;  // a step that never reaches the end: one point
      }
      f.beamX = f.scanFrom;
      state_.pointCounter = 0;
    }
    observer_.ViewsChanged(ViewUpdate::Plain);
    return;
  }
  f.status = 'f';
  observer_.SeriesEnded({document_.path, document_.PointCount()});
}

void RunDriver::BeginPoint() {
  if (document_.chain.empty()) {
    observer_.Message({"sim==0", "Error!", MessageIcon::Error});
    return;
  }
  if (!state_.runningSimulation) {
    observer_.Message({"calculating==0", "Error!", MessageIcon::Error});
    return;
  }
  if (!document_.currentSimulation) {
    observer_.Message({"viewed==0", "Error!", MessageIcon::Error});
    return;
  }
  Simulation& f = document_.First();
  Simulation& s = *state_.runningSimulation;
  s.trajectories.clear();
  keptPoints_ = 0;
  f.sectionTreeStale = 1;
  observer_.ViewsChanged(ViewUpdate::AddRunningPoint);

  s.backscatterCoefficient = s.sensorBackscatterCoefficient = 0.0;
  s.backscatteredCount = s.sensorBackscatteredSum = 0.0;
  s.transmittedCount = 0.0;
  s.minX = s.minY = s.minZ = 1e10;
  s.maxX = s.maxY = s.maxZ = -1e10;
  s.maxCollisions = 0.0;
  s.displayScaleFactors = {0.0, 0.0, 0.0};
  s.electronsSimulated = 0;
  s.retentionStride =
      std::max(1, s.displayedTrajectories > 0 ? s.electronCount / s.displayedTrajectories : 1);
  observer_.PointBegun({s, state_.pointIndex, document_.currentSimulation == &s});
  s.beamTheta = s.tiltDegrees * 3.141592654 / 180;
  s.beamPhi = 0.0;
  tickState = 0;
  observer_.PhaseChanged(RunPhase::Running);
  electronsAtStart = 0;

  // Pre-run: sets the extents and the collision scale, counted nowhere.
  Trajectory probe;
  for (int i = 0; i < kPreRunElectrons; ++i) SimulateElectron(s, probe, random_);
  s.collisionScale = f.rangeFactor * s.maxCollisions;
  s.collisionPointCount = static_cast<int>(f.rangeFactor * s.maxCollisions);
  if (f.maxRangeModel == 0 || f.maxRangeModel == 3) s.maximumRange = s.maxZ * f.rangeFactor;
  s.lateralRange = std::fabs(s.maxX - s.minX) * f.rangeFactor;
  s.xrayDepthStep = s.maximumRange / s.xrayDepthDivisions;
  pointStart = clock_.CalendarSeconds();
  if (f.generateXRay) xrayBatches_.Start(s);
  StartTimer();
}

void RunDriver::ShowProgress(Simulation& s, int completed, std::int64_t now) {
  Simulation& f = document_.First();
  const double progress = 100.0 * completed / s.electronCount;
  if (now - state_.lastDisplayUpdate < 1 && progress <= 99) return;
  const auto remaining = static_cast<std::int64_t>(
      std::trunc(static_cast<double>(now - pointStart) / (completed - electronsAtStart) *
                 (s.electronCount - completed)));
  s.backscatterCoefficient = s.backscatteredCount / completed;
  if (f.useSensor) s.sensorBackscatterCoefficient = s.sensorBackscatteredSum / completed;
  RunProgress report;
  report.path = document_.path;
  report.pointIndex = state_.pointIndex;
  report.beamEnergy = s.beamEnergy;
  report.beamX = s.beamX;
  report.electronsDone = completed;
  report.electronsTotal = s.electronCount;
  report.percent = progress;
  report.backscatterCoefficient = s.backscatterCoefficient;
  report.shownPoint = &s == document_.currentSimulation;
  report.elapsedSeconds = now - state_.runStart;
  report.remainingSeconds = remaining;
  observer_.Progressed(report);
  state_.lastDisplayUpdate = now;
}

void RunDriver::Detect(Simulation& s, Trajectory& t, const Alert& alert) {
  const Simulation& f = document_.First();
  PrepareAngleHistograms(s);
  if (t.transmitted) s.transmittedCount += 1;
  if (t.backscattered) {
    const TrajectoryPoint& last = t.lastPoint();
    const ExitAngles exit = ExitAnglesOf(last);
    double weight = 0.0;
    if (f.useSensor) {
      weight = SensorWeight(last.x / 1e6, last.y / 1e6, last.cx, last.cy, exit.theta, exit.phi,
                            s.sensorMatrix.get(), s.divisionSizeX, s.divisionSizeY,
                            s.workingDistance, alert);
    }
    if (!InsideExitWindow(s, exit.elevationDegrees)) t.backscattered = 0;
    if (f.distributionSettings[BackscatteredAngleKind].enabled) {
      AddBackscatteredAngle(s, t, exit.elevationDegrees, weight);
    }
    if (f.distributionSettings[AngleEnergyKind].enabled) {
      AddAngleEnergy(s, t, exit.elevationDegrees, weight);
    }
    if (t.backscattered) {
      s.backscatteredCount += 1;
      if (f.useSensor && !f.filterByEnergy) {
        s.sensorBackscatteredSum += weight;
      } else if (f.useSensor) {
        const double filtered = weight * last.energy;
        if (InsideFilterRange(f, filtered)) {
          s.sensorBackscatteredSum += FilterTransmission(f, filtered) * weight;
        }
      }
    }
  }
}

void RunDriver::Collect(Simulation& s, Trajectory& t, const Alert& alert, Collectors& collectors) {
  const Simulation& f = document_.First();
  IsDetected(t);
  if (f.distributionSettings[MaxDepthKind].enabled) CollectMaxDepth(s, t);
  if (f.distributionSettings[BackscatteredEnergyKind].enabled) CollectBackscatteredEnergy(s, t);
  if (f.distributionSettings[TransmittedEnergyKind].enabled) CollectTransmittedEnergy(s, t);
  if (f.distributionSettings[SurfaceRadiusKind].enabled) CollectSurfaceRadius(s, t);
  if (f.dncrEnabled && !CollectCollisionCounts(s, t)) alert("Not enough memory for DNCR", "Error!");
  if (f.deposEnabled) {
    if (const std::string_view failure = collectors.deposition.Deposit(s, t); !failure.empty()) {
      alert(std::string(failure), "Error!");
    }
  }
  if (f.generateXRay) collectors.xrays.Accumulate(s, t);
}

bool RunDriver::RoomToKeep(const Trajectory& t) {
  if (keptPoints_ + t.points.size() <= keptPointBudget) {
    keptPoints_ += t.points.size();
    return true;
  }
  if (!keptBudgetTold_) {
    keptBudgetTold_ = true;
    observer_.Message({"The trajectories kept for display reached " +
                           std::to_string(keptPointBudget) +
                           " points: further trajectories of this point are not kept.",
                       "Simulation Notice!", MessageIcon::Information});
  }
  return false;
}

bool RunDriver::Keep(const Simulation& s, int k) {
  const Simulation& f = document_.First();
  if (f.trajectoryRetention == 2) {
    return (f.retentionSampling == 1 && k % s.retentionStride == 0) ||
           (f.retentionSampling == 0 && k < f.displayedTrajectories + 21);
  }
  return f.trajectoryRetention == 1;
}

void RunDriver::OnTimer() {
  // A timer event queued before the timer was stopped must not end a point a second time.
  if (!timerActive_ || !state_.runningSimulation) return;
  if (threads > 1) {
    OnTimerThreaded();
    return;
  }
  if (lanes > 0) {
    OnTimerLanes();
    return;
  }
  const std::int64_t started = clock_.Milliseconds();
  const std::int64_t now = clock_.CalendarSeconds();
  const Alert alert = [this](const std::string& text, const std::string& caption) {
    observer_.Message({text, caption, MessageIcon::Error});
  };
  for (int i = 0; i < electronsPerTick; ++i) {
    if (tickState != 0) {
      if (tickState == 1) EndPoint();
      return;
    }
    Simulation& s = *state_.runningSimulation;
    if (s.electronsSimulated >= s.electronCount) {
      tickState = 1;
      continue;
    }
    try {
      if (!scratch_) scratch_ = std::make_unique<Trajectory>();
      SimulateElectron(s, *scratch_, random_);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
      return;
    }
    Trajectory& trajectory = *scratch_;
    Detect(s, trajectory, alert);

    const int k = s.electronsSimulated;
    ShowProgress(s, k + 1, now);
    observer_.Tracked({s, trajectory, &s == document_.currentSimulation});
    Collect(s, trajectory, alert, collectors_);
    collisionsSimulated += trajectory.collisionCount;
    if (Keep(s, k) && RoomToKeep(trajectory)) s.trajectories.push_back(TakeForKeeping(scratch_));
    if (k != 0) BackUpWhenDue(now);
    s.electronsSimulated += 1;
    xrayBatches_.Update(s);
  }
  EndTick(started);
}

namespace {

// With lanes, electrons finish in an order that depends on which of them share a call of the
// lanes: shares of a fixed size from the point's start (ticks of whole shares) keep it, and so
// the sums of a run on one thread, the same whatever the ticks' sizes.
constexpr int kLaneShare = 256;

int ShareEnd(int from) {
  return (from / kLaneShare + 1) * kLaneShare;
}

}  // namespace

std::uint32_t RunDriver::LaneSeedOf(const Simulation& point) const {
  // Each point's electrons draw from streams of the run's seed and the point's place in the run.
  std::uint32_t seed = laneSeed;
  for (const Simulation* p = document_.First().next; p && p != &point; p = p->next) {
    seed = seed * 2654435761u + 0x9E3779B9u;
  }
  return seed;
}

void RunDriver::OnTimerLanes() {
  const std::int64_t started = clock_.Milliseconds();
  const std::int64_t now = clock_.CalendarSeconds();
  if (tickState != 0) {
    if (tickState == 1) EndPoint();
    return;
  }
  Simulation& s = *state_.runningSimulation;
  const int first = s.electronsSimulated;
  if (first >= s.electronCount) {
    tickState = 1;
    EndPoint();
    return;
  }
  const Alert alert = [this](const std::string& text, const std::string& caption) {
    observer_.Message({text, caption, MessageIcon::Error});
  };
  const int end = std::min(s.electronCount, ShareEnd(first + std::max(electronsPerTick, 1) - 1));
  const std::uint32_t seed = LaneSeedOf(s);
  std::vector<std::pair<int, std::unique_ptr<Trajectory>>> kept;
  try {
    for (int from = first; from < end;) {
      const int to = std::min(end, ShareEnd(from));
      TrackInLanes(s, seed, from, to - from, lanes,
                   [&](std::int64_t index, Trajectory& trajectory) {
                     const int k = static_cast<int>(index);
                     Detect(s, trajectory, alert);
                     ShowProgress(s, s.electronsSimulated + 1, now);
                     observer_.Tracked({s, trajectory, &s == document_.currentSimulation});
                     Collect(s, trajectory, alert, collectors_);
                     collisionsSimulated += trajectory.collisionCount;
                     if (Keep(s, k)) {
                       // The lane goes on with its own storage: the kept one is a copy.
                       auto copy = std::make_unique<Trajectory>(trajectory);
                       kept.emplace_back(k, TakeForKeeping(copy));
                     }
                     s.electronsSimulated += 1;
                     xrayBatches_.Update(s);
                   });
      // Every electron before `to` is done: the kept ones in their electrons' order, as a
      // sequential run keeps them, and a backup holds whole shares.
      std::sort(kept.begin(), kept.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [k, trajectory] : kept) {
        if (RoomToKeep(*trajectory)) s.trajectories.push_back(std::move(trajectory));
      }
      kept.clear();
      BackUpWhenDue(now);
      from = to;
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    return;
  }
  EndTick(started);
}

void RunDriver::OutOfMemory() {
  observer_.Message({"!!!Out of memory!!!", "Electron Trajectory Calculation", MessageIcon::Error});
  tickState = 1;
  Stop();
}

void RunDriver::BackUpWhenDue(std::int64_t now) {
  if ((now - state_.lastBackup) / 60 < document_.First().backupMinutes) return;
  state_.lastBackup = now;
  if (backupWriter) backupWriter(document_, document_.path + ".bak");
}

void RunDriver::EndTick(std::int64_t started) {
  // Ticks of 200 to 500 ms: long enough to be cheap, short enough for the window to respond.
  const std::int64_t elapsed = clock_.Milliseconds() - started;
  if (elapsed < 200) electronsPerTick = std::min(kLargestBatch, electronsPerTick * 2);
  if (elapsed > 500 && electronsPerTick > 5) electronsPerTick /= 2;
  observer_.TickEnded();
}

void MergePointResults(Simulation& into, Simulation& from) {
  into.backscatteredCount += from.backscatteredCount;
  into.transmittedCount += from.transmittedCount;
  into.sensorBackscatteredSum += from.sensorBackscatteredSum;
  into.minX = std::min(into.minX, from.minX);
  into.minY = std::min(into.minY, from.minY);
  into.minZ = std::min(into.minZ, from.minZ);
  into.maxX = std::max(into.maxX, from.maxX);
  into.maxY = std::max(into.maxY, from.maxY);
  into.maxZ = std::max(into.maxZ, from.maxZ);
  into.maxCollisions = std::max(into.maxCollisions, from.maxCollisions);
  into.PointResults::Merge(from);
  // The same sample: elements pair up in order.
  Element_Info* target = nullptr;
  auto region = into.regions.begin();
  for (Region& source : from.regions) {
    if (region == into.regions.end()) break;
    target = region->elements.front();
    for (Element_Info& e : source.elements) {
      if (!target) break;
      for (std::size_t j = 0; j < 3; ++j) {
        target->generatedIntensity[j] += e.generatedIntensity[j];
        target->emittedIntensity[j] += e.emittedIntensity[j];
        AddCells(target->depthGenerated[j], e.depthGenerated[j]);
        AddCells(target->depthEmitted[j], e.depthEmitted[j]);
        AddCells(target->radialGenerated[j], e.radialGenerated[j]);
        AddCells(target->radialEmitted[j], e.radialEmitted[j]);
      }
      for (std::size_t l = 0; l < target->lineIntensity.size(); ++l) {
        target->lineIntensity[l] += e.lineIntensity[l];
      }
      target = target->next;
    }
    ++region;
  }
}

void RunDriver::OnTimerThreaded() {
  const std::int64_t started = clock_.Milliseconds();
  const std::int64_t now = clock_.CalendarSeconds();
  Simulation& f = document_.First();
  if (tickState != 0) {
    if (tickState == 1) EndPoint();
    return;
  }
  Simulation& s = *state_.runningSimulation;
  if (s.electronsSimulated >= s.electronCount) {
    tickState = 1;
    EndPoint();
    return;
  }
  const int first = s.electronsSimulated;
  // Each worker takes at least a few milliseconds of electrons, so that starting it, copying the
  // point and merging its results stay small beside its work.
  const int perWorker = std::max(electronsPerTick, 128);
  int batch = static_cast<int>(std::min<std::int64_t>(
      static_cast<std::int64_t>(perWorker) * threads, s.electronCount - first));
  if (lanes > 0) batch = std::min(s.electronCount, ShareEnd(first + batch - 1)) - first;
  const int count = std::min(threads, batch);

  // Each worker: its own copy of the point with empty results, its own random stream (seeded
  // from the point's seed, the tick and the worker). The workers take the batch's electrons a
  // few at a time from a shared counter, so that a worker whose processor is busy with something
  // else takes fewer and the tick does not wait for it.
  struct Worker {
    std::unique_ptr<Simulation> point;
    std::uint32_t seed = 0;
    std::vector<std::pair<int, std::unique_ptr<Trajectory>>> kept;  // by electron index
    std::vector<std::pair<std::string, std::string>> messages;
    std::int64_t collisions = 0;
    bool outOfMemory = false;
    std::unique_ptr<Trajectory> scratch;  ///< the trajectory each electron is tracked into
    /// The first worker runs on this thread and continues the run's own stream; each other one
    /// draws from a new stream of its own.
    std::unique_ptr<RandomStream> ownRandom;
    RandomStream* random = nullptr;
    Collectors collectors;
  };
  std::vector<Worker> workers(static_cast<std::size_t>(count));
  try {
    for (int w = 0; w < count; ++w) {
      Worker& worker = workers[static_cast<std::size_t>(w)];
      worker.point = std::make_unique<Simulation>(s);
      worker.point->backscatteredCount = worker.point->sensorBackscatteredSum = 0.0;
      worker.point->transmittedCount = 0.0;
      for (Region& region : worker.point->regions) {  // the copy carries the point's totals
        for (Element_Info& element : region.elements) {
          element.generatedIntensity = {};
          element.emittedIntensity = {};
          element.lineIntensity = {};
        }
      }
      const std::uint64_t mixed =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.seed)) * 0x9E3779B97F4A7C15ull +
           static_cast<std::uint64_t>(ticks_) * 0xBF58476D1CE4E5B9ull +
           static_cast<std::uint64_t>(w + 1) * 0x94D049BB133111EBull);
      worker.seed = static_cast<std::uint32_t>(mixed >> 33) % 2000000000u + 1u;
      // A negative seed makes the subtractive generator start afresh from it.
      worker.point->seed = -static_cast<int>(worker.seed);
      if (w == 0) {
        worker.random = &random_;
      } else {
        worker.ownRandom = std::make_unique<RandomStream>();
        worker.random = worker.ownRandom.get();
      }
      // Once the point has its grid, each worker deposits into a zeroed grid of the same size
      // (which the deposition then takes as its own) in storage from an earlier tick.
      if (!s.EnergyGrid.empty()) {
        std::vector<double>& grid = worker.point->EnergyGrid;
        if (!spareGrids_.empty()) {
          grid = std::move(spareGrids_.back());
          spareGrids_.pop_back();
        }
        grid.assign(s.EnergyGrid.size(), 0.0);
      }
      if (!spareTrajectories_.empty()) {
        worker.scratch = std::move(spareTrajectories_.back());
        spareTrajectories_.pop_back();
      }
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    return;
  }
  ++ticks_;

  const int perTake = lanes > 0 ? kLaneShare : 8;
  std::atomic<int> nextElectron{first};
  const int end = first + batch;
  const std::uint32_t pointSeed = LaneSeedOf(s);
  const auto work = [this, &nextElectron, end, perTake, pointSeed](Worker& worker) {
    Simulation& p = *worker.point;
    RandomStream& random = *worker.random;
    if (p.randomGenerator == 1) SeedMersenneTwister(random, worker.seed);
    const Alert alert = [&worker](const std::string& text, const std::string& caption) {
      worker.messages.emplace_back(text, caption);
    };
    try {
      std::unique_ptr<Trajectory>& scratch = worker.scratch;
      const auto collect = [&](Trajectory& trajectory) {
        Detect(p, trajectory, alert);
        Collect(p, trajectory, alert, worker.collectors);
        worker.collisions += trajectory.collisionCount;
      };
      for (;;) {
        const int from = nextElectron.fetch_add(perTake, std::memory_order_relaxed);
        if (from >= end) break;
        if (lanes > 0) {
          TrackInLanes(p, pointSeed, from, std::min(end, from + perTake) - from, lanes,
                       [&](std::int64_t index, Trajectory& trajectory) {
                         const int k = static_cast<int>(index);
                         collect(trajectory);
                         if (Keep(p, k)) {
                           // The lane goes on with its own storage: the kept one is a copy.
                           auto copy = std::make_unique<Trajectory>(trajectory);
                           worker.kept.emplace_back(k, TakeForKeeping(copy));
                         }
                       });
          continue;
        }
        for (int k = from; k < std::min(end, from + perTake); ++k) {
          if (!scratch) scratch = std::make_unique<Trajectory>();
          SimulateElectron(p, *scratch, random);
          collect(*scratch);
          if (Keep(p, k)) worker.kept.emplace_back(k, TakeForKeeping(scratch));
        }
      }
    } catch (const std::bad_alloc&) {
      worker.outOfMemory = true;
      nextElectron.store(end);  // the others stop too
    }
  };
  worker_pool::Run(count, [&](int w) { work(workers[static_cast<std::size_t>(w)]); });
  random_.Unfollow();  // the workers' copies of the point go at the end of the tick

  bool outOfMemory = false;
  std::vector<std::pair<int, std::unique_ptr<Trajectory>>> kept;
  for (Worker& worker : workers) {
    outOfMemory = outOfMemory || worker.outOfMemory;
    for (const auto& [text, caption] : worker.messages) {
      observer_.Message({text, caption, MessageIcon::Error});
    }
    MergePointResults(s, *worker.point);
    try {
      if (!worker.point->EnergyGrid.empty()) {
        spareGrids_.push_back(std::move(worker.point->EnergyGrid));
      }
      if (worker.scratch) spareTrajectories_.push_back(std::move(worker.scratch));
    } catch (const std::bad_alloc&) {  // what was not kept is simply freed
    }
    collisionsSimulated += worker.collisions;
    // The kept trajectories' points name the regions of the worker's copy, which goes at the end
    // of the tick: they take the point's own regions (the same sample, in the same order).
    std::vector<std::pair<const Region*, Region*>> regions;
    auto own = s.regions.begin();
    for (Region& copy : worker.point->regions) {
      if (own == s.regions.end()) break;
      regions.emplace_back(&copy, &*own);
      ++own;
    }
    for (auto& entry : worker.kept) {
      for (TrajectoryPoint& point : entry.second->points) {
        Region* mapped = nullptr;
        for (const auto& [copy, region] : regions) {
          if (point.region == copy) mapped = region;
        }
        point.region = mapped;
      }
      kept.push_back(std::move(entry));
    }
  }
  // The kept trajectories in the order of their electrons, as a sequential run keeps them.
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [k, trajectory] : kept) {
    observer_.Tracked({s, *trajectory, &s == document_.currentSimulation});
    if (RoomToKeep(*trajectory)) s.trajectories.push_back(std::move(trajectory));
  }
  if (outOfMemory) {
    OutOfMemory();
    return;
  }
  s.electronsSimulated = first + batch;
  xrayBatches_.Update(s);
  ShowProgress(s, s.electronsSimulated, now);
  if (first != 0) BackUpWhenDue(now);
  // The next tick is sized from this one's electrons per worker, not from the sequential count
  // below it (the ticks would otherwise stay at the floor for several rounds).
  electronsPerTick = perWorker;
  EndTick(started);
}

void RunDriver::EndPoint() {
  Simulation& f = document_.First();
  StopTimer();
  observer_.PhaseChanged(RunPhase::Stopped);
  tickState = 1;
  Simulation* running = state_.runningSimulation;
  if (!running) return;
  Simulation& s = *running;
  spareGrids_.clear();
  spareTrajectories_.clear();
  // The coefficients of the electrons simulated: progress updates them only now and then, and
  // a point stopped early ends between two updates.
  if (s.electronsSimulated > 0) {
    s.backscatterCoefficient = s.backscatteredCount / s.electronsSimulated;
    if (f.useSensor)
      s.sensorBackscatterCoefficient = s.sensorBackscatteredSum / s.electronsSimulated;
  }
  NormaliseResults(s, f);
  if (f.generateXRay) {
    xrayBatches_.Finish(s);
    NormaliseXRays(s);
  }
  s.status = 'f';
  observer_.PointEnded({s, state_.pointIndex, &s == document_.currentSimulation});

  // The point's own position, also when Stop has ended the scan early.
  Simulation* holder = state_.scanHolder;
  const int q = state_.scanIndex;
  if (holder && q >= 0 && q < static_cast<int>(holder->beByPosition.size())) {
    holder->beByPosition[static_cast<std::size_t>(q)] = s.backscatterCoefficient;
    if (f.useSensor && q < static_cast<int>(holder->sensorBeByPosition.size())) {
      holder->sensorBeByPosition[static_cast<std::size_t>(q)] = s.sensorBackscatterCoefficient;
    }
  }
  if (holder && f.generateXRay && q >= 0) {
    for (Simulation::LineScanXRay& entry : holder->xrayByPosition) {
      for (auto& line : entry.intensities) {
        if (q < static_cast<int>(line.size())) line[static_cast<std::size_t>(q)] = 0.0;
      }
    }
    for (const Region& region : s.regions) {
      for (const Element_Info& element : region.elements) {
        for (Simulation::LineScanXRay& entry : holder->xrayByPosition) {
          if (!SameSymbol(entry.symbol, element)) continue;
          for (std::size_t line = 0; line < 3; ++line) {
            if (q < static_cast<int>(entry.intensities[line].size())) {
              entry.intensities[line][static_cast<std::size_t>(q)] +=
                  element.emittedIntensity[line];
            }
          }
        }
      }
    }
  }
  if (!f.conservePointData && q > 0 && document_.PointCount() > 1) {
    if (state_.scanHolder == &s) state_.scanHolder = nullptr;
    state_.runningSimulation = nullptr;
    random_.Unfollow();
    document_.DestroyPoint(&s);
  }
  StartNextPoint();
}

void RunDriver::Pause() {
  Simulation& f = document_.First();
  Simulation* s = state_.runningSimulation;
  if (f.status != 'r' || !s) return;
  if (s->status == 'r') {
    s->status = 'p';
    observer_.PhaseChanged(RunPhase::Paused);
    tickState = 2;
    StopTimer();
  } else if (s->status == 'p') {
    tickState = 0;
    observer_.PhaseChanged(RunPhase::Running);
    state_.runStart = pointStart = clock_.CalendarSeconds();
    electronsAtStart = s->electronsSimulated;
    s->status = 'r';
    StartTimer();
  }
}

void RunDriver::Stop() {
  Simulation& f = document_.First();
  f.status = 'f';
  // Past the end energy, so that the series ends after the current point (also for a step
  // that is not positive).
  f.beamEnergy = (f.energyStep > 0 ? f.energyStep : 1.0) + f.endEnergy;
  state_.pointCounter = 0;
  tickState = 1;
}

void RunDriver::Resume() {
  Simulation& f = document_.First();
  if (document_.chain.size() < 2) return;
  for (Simulation* s = &f; s; s = s->next) TakeTwisterSeed(*s, random_);
  state_ = RunState();
  for (Simulation* s = f.next; s; s = s->next) {
    state_.runningSimulation = s;
    if (!s->beByPosition.empty()) state_.scanHolder = s;
  }
  state_.pointIndex = -1;
  for (Simulation* s = f.next; s; s = s->next) state_.pointIndex += 1;
  Simulation& s = *state_.runningSimulation;
  if (!state_.scanHolder) state_.scanHolder = f.next;
  // The running point's position in its scan (its beam position, rounded to the nearest step),
  // and pointCounter the index of the position that follows it, 0 when a new energy follows.
  state_.scanIndex = 0;
  state_.pointCounter = 0;
  const int positions = state_.scanHolder->lineScanCount;
  if (f.lineScan && s.beByPosition.empty() && s.scanStep > 0) {
    const double index = std::round((s.beamX - s.scanFrom) / s.scanStep);
    state_.scanIndex = static_cast<int>(std::clamp(index, 0.0, std::max(0.0, positions - 1.0)));
  }
  if (f.lineScan && state_.scanIndex + 1 < positions) state_.pointCounter = state_.scanIndex + 1;
  // The first Simulation holds the next point's energy.
  state_.energyIndex =
      f.multipleEnergies && f.energyStep > 0
          ? static_cast<int>(std::lround((f.beamEnergy - f.startEnergy) / f.energyStep))
          : 0;
  if (s.status != 'p' && s.status != 'r') return;
  TellAbsorptionProblem(BuildAbsorptionTable(f));
  BuildAbsorptionTable(s);
  if (f.generateXRay) xrayBatches_.Resume(s);
  if (s.status == 'r') {
    tickState = 0;
    observer_.PhaseChanged(RunPhase::Running);
    state_.runStart = pointStart = clock_.CalendarSeconds();
    electronsAtStart = s.electronsSimulated;
    s.status = 'r';
    StartTimer();
  } else {
    Pause();  // a paused run continues as through the Pause command
  }
}
