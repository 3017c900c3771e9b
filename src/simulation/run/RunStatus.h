#pragma once

#include <cstdint>
#include <string>

// The wording of a run's progress, in one place: the desktop's status bar and window title and
// the headless runner's progress line take their texts from here.

/// Where a run stands, as values.
struct RunProgress {
  std::string path;                   ///< the document's file name ("Untitled" for a new one)
  double percent = 0.0;               ///< of the running point's electrons, 0 … 100
  double backscatterCoefficient = 0;  ///< of the running point so far
  bool shownPoint = true;             ///< the running point is the one the displays show
  std::int64_t elapsedSeconds = 0;    ///< since the run started or last resumed
  std::int64_t remainingSeconds = 0;  ///< estimated for the running point
  int pointIndex = 0;                 ///< of the running point among the run's points, from 0
  double beamEnergy = 0.0;            ///< keV, of the running point
  double beamX = 0.0;                 ///< nm, of the running point
  int electronsDone = 0;              ///< of the running point
  int electronsTotal = 0;             ///< of the running point
};

/// The question asked before a run of a document whose last run was interrupted.
inline constexpr const char* kResumeQuestion = "Do you wish to resume this simulation?";
inline constexpr const char* kResumeCaption = "Resume Option";

/// Whether the run is simulating, paused or was ended.
enum class RunPhase { Running, Paused, Stopped };

/// "Running", "Paused" or "Stopped": the status bar's fifth pane.
const char* RunPhaseText(RunPhase phase);

/// The texts of a progress report: the window title and status-bar panes 1–4 (pane 1 empty
/// when the running point is not the one shown, which leaves the pane as it was).
struct RunStatusTexts {
  std::string title;
  std::string backscatter;  ///< pane 1
  std::string elapsed;      ///< pane 2
  std::string remaining;    ///< pane 3
  std::string progress;     ///< pane 4
};

RunStatusTexts DescribeProgress(const RunProgress& progress);

/// "HH:MM:SS" of a span in seconds, hours within the day; a negative span reads 00:00:00.
std::string FormatClock(std::int64_t seconds);

/// The window title outside a run: the program and the document's file name.
std::string RunTitle(const std::string& path);
