#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "models/Random.h"
#include "models/xray/XRayCollector.h"
#include "results/Deposition.h"
#include "results/XRayBatches.h"
#include "simulation/run/RunObserver.h"

class DocumentCore;
class RunClock;
class RunObserver;
class Simulation;
class Trajectory;

/// Points the kept trajectories of one point may hold together (about 1.5 GB): beyond it a
/// trajectory is not kept, whatever the retention setting, so that no setting or model can make
/// a run's memory grow without bound.
inline constexpr std::size_t kMostKeptPoints = std::size_t{1} << 24;

// Turns the settings of a document's first Simulation into a series of points (beam energies
// and line-scan positions) and feeds electrons through Launch and Track a batch per timer tick,
// handing each finished trajectory to the collectors. It tells an observer what happens, as
// values, and reads the time from an injected clock; the host calls OnTimer while the observer
// has been told Ticking(true).
class RunDriver {
 public:
  RunDriver(DocumentCore& document, RunObserver& observer, RunClock& clock = TheSystemClock());
  ~RunDriver();
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  /// Starts a run, or offers to resume an interrupted one.
  void Run();
  /// Toggles between running and paused (only while the first Simulation is running).
  void Pause();
  /// Ends the series after the current point, which the next tick finalises.
  void Stop();
  /// Continues a run read from a file whose status is running or paused.
  void Resume();
  /// One timer tick: simulates up to electronsPerTick electrons.
  void OnTimer();

  /// True while the host's timer should be calling OnTimer.
  bool TimerActive() const { return timerActive_; }

  /// Where the run stands: the point being simulated, the line scan's arrays and the clocks of
  /// the status and backups. Reset by Run and Resume.
  struct RunState {
    Simulation* runningSimulation = nullptr;  ///< point being simulated
    Simulation* scanHolder = nullptr;         ///< first point of the line scan at this energy
    /// Index of the scan position the next point of this energy takes (0 when a new energy
    /// follows).
    int pointCounter = 0;
    int scanIndex = 0;    ///< line-scan position of the running point (0 outside a scan)
    int energyIndex = 0;  ///< index in the energy series of the energy the first Simulation holds
    int pointIndex = -1;  ///< of the running point among the run's points
    std::int64_t runStart = 0;           ///< s, start of the run or of the last resume
    std::int64_t lastDisplayUpdate = 0;  ///< s
    std::int64_t lastBackup = 0;         ///< s
  };
  const RunState& State() const { return state_; }
  /// Forgets the running point, for a host that is about to destroy the document's points.
  void Forget() { state_ = RunState(); }

  int tickState = 0;  ///< 0 simulating, 1 point complete (or must end), 2 paused
  int electronsPerTick = 10;
  std::int64_t pointStart = 0;  ///< s
  int electronsAtStart = 0;
  /// Elastic collisions (trajectory points after the launch) of every electron collected since
  /// the driver was made: the runner's throughput figure.
  std::int64_t collisionsSimulated = 0;

  /// Threads that simulate a point's electrons. 1 (the default) is the sequential run; with more,
  /// each tick's electrons are shared among worker threads, each with its own copy of the point
  /// and its own random stream derived from the seed, and every result is merged into the point
  /// after the tick: statistically, not bit for bit, the sequential results.
  int threads = 1;

  /// Electrons each thread tracks side by side (0: one at a time, the default). With lanes, each
  /// electron draws from a stream of its own, derived from `laneSeed`, the point's place in the
  /// run and the electron's index, so that a run repeats exactly for a seed, whatever the number
  /// of threads; the results agree statistically with a run without lanes.
  int lanes = 0;
  std::uint32_t laneSeed = 1;

  /// Points the kept trajectories of one point may hold together (kMostKeptPoints).
  std::size_t keptPointBudget = kMostKeptPoints;

  /// The default presets select the Mersenne Twister: every point, constructed from them,
  /// restarts the Twister from the calendar time of its construction. Off, a run's points
  /// continue one sequence from the seed (what a reproducible run wants).
  bool reseedTwisterEachPoint = false;

  /// Writes the periodic backup of the document to the given path; none installed: no backups.
  std::function<void(DocumentCore&, const std::string& path)> backupWriter;

 private:
  void StartNextPoint();
  /// Shows what went wrong while the absorption table was built, if anything.
  void TellAbsorptionProblem(const std::string& problem);
  void BeginPoint();
  void EndPoint();
  void StartTimer();
  void StopTimer();
  void ShowProgress(Simulation& point, int completed, std::int64_t now);
  /// Shows a message (text, caption) found while simulating.
  using Alert = std::function<void(const std::string& text, const std::string& caption)>;
  /// Exit window, sensor weight, angle histograms and the backscattered counts of a finished
  /// electron.
  void Detect(Simulation& point, Trajectory& trajectory, const Alert& alert);
  /// The collectors' working storage, one set per thread that collects.
  struct Collectors {
    XRayCollector xrays;
    DepositionCollector deposition;
  };
  void Collect(Simulation& point, Trajectory& trajectory, const Alert& alert,
               Collectors& collectors);
  /// One tick with the electrons shared among `threads` workers.
  void OnTimerThreaded();
  /// One tick on this thread with the electrons tracked in lanes.
  void OnTimerLanes();
  /// The seed of the streams of the point's electrons in lanes.
  std::uint32_t LaneSeedOf(const Simulation& point) const;
  /// Reports that memory ran out and ends the series after the current point.
  void OutOfMemory();
  /// Writes the periodic backup when its interval has passed.
  void BackUpWhenDue(std::int64_t now);
  /// Sizes the next tick from this one's duration and repaints.
  void EndTick(std::int64_t started);
  bool Keep(const Simulation& point, int index);
  /// Whether a trajectory to keep still fits the point's budget of kept points (counting it
  /// when it does); the first refusal of a run is told through the host.
  bool RoomToKeep(const Trajectory& trajectory);

  DocumentCore& document_;
  RunObserver& observer_;
  RunClock& clock_;
  RunState state_;
  /// The run's random numbers: the points of a run, and the runs this driver makes, continue one
  /// sequence.
  RandomStream random_;
  XRayBatches xrayBatches_;      ///< the running point's X-ray totals by batch, for their errors
  Collectors collectors_;        ///< the sequential run's collectors
  std::size_t keptPoints_ = 0;   ///< points of the running point's kept trajectories
  bool keptBudgetTold_ = false;  ///< the budget's notice was shown in this run
  bool timerActive_ = false;
  std::uint64_t ticks_ = 0;  ///< threaded ticks so far: part of each worker's seed
  /// The trajectory the next electron is tracked into: the last electron's, whose buffer of
  /// points is reused unless it was kept.
  std::unique_ptr<Trajectory> scratch_;
  /// The workers' deposition grids and trajectory buffers, handed on from tick to tick within a
  /// point: new ones each tick would be zeroed page by page as the system first maps them, a
  /// few percent of a short threaded run.
  std::vector<std::vector<double>> spareGrids_;
  std::vector<std::unique_ptr<Trajectory>> spareTrajectories_;
};

/// Adds the results that `from` (a worker's copy of a point, started empty) collected into the
/// point `into`: counters, extents, its PointResults, and the X-ray totals and arrays of each
/// element. The trajectories and the electron count are the caller's.
void MergePointResults(Simulation& into, Simulation& from);
