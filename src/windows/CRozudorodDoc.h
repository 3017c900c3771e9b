#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/OptionsGraph.h"
#include "display/SectionTree.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/run/Batch.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"

class CRozudorodView;
class Prompter;
#include <QDialog>

// The program's one document: the chain of Simulations (the first holds the settings), the file
// it came from, and the user's commands. It hosts the run driver: the driver's events arrive
// here as values and go on to the main view, the section tree and the main frame's status bar.
// While the first Simulation runs, every command that would change it is refused.
class CRozudorodDoc : public QObject, public RunObserver {
  Q_OBJECT
 public:
  explicit CRozudorodDoc(Prompter& prompter, RunClock& clock = TheSystemClock());
  ~CRozudorodDoc() override;

  /// Opens the file named on the command line, if it opens; its name becomes the document's
  /// path either way (a later Save writes to it).
  void OpenStartupFile(const std::string& name);

  // What the views read.
  Simulation& First() { return core_.First(); }
  Simulation* Current() { return core_.currentSimulation; }
  /// The point being simulated (not yet in the chain while it starts), or null.
  Simulation* RunningPoint() { return driver_.State().runningSimulation; }
  std::vector<const Simulation*> ChainView() const;
  int ChainLength() const { return static_cast<int>(core_.chain.size()); }
  const std::string& PathName() const { return core_.path; }
  DocumentCore& Core() { return core_; }
  RunDriver& Driver() { return driver_; }
  bool Running() const { return core_.chain.front()->status == 'r'; }

  /// The main view (set by the view when it is made).
  CRozudorodView* view = nullptr;
  /// The section tree must be rebuilt at its next update.
  bool treeRebuild = false;
  /// How graphs look and the range they show, for the life of the document.
  OptionsGraph graphOptions;

  /// Carries out a menu or toolbar command; false for a number it does not know.
  bool OnCommand(int id);

  void OnFileNew();
  void OnFileOpen();
  /// Opens `path` as Open does after its file dialog.
  void OpenFile(const std::string& path);
  void OnFileSave();
  void OnFileSaveAs();
  void OnRun();
  void OnPause();
  void OnStop();
  void OnBatchFiles();
  void OnBatchFolders();
  /// Starts a batch of settings files (the command line's or a chooser's).
  void StartBatch(const std::vector<std::string>& files);
  bool BatchActive() const { return batchActive_; }
  /// A settings page outside the wizard (Modify Sample …).
  void OnSettings(int page);

  /// The section tree's selection: stores the display code and element and shows the point.
  void SelectSection(const SectionSelection& selection);
  /// Asks every view to update with `hints`.
  void UpdateAllViews(ViewUpdate hints);

  /// The modeless X-ray detector dialog's Apply: the take-off angle (degrees) and azimuth of the
  /// first and the shown Simulation, their absorption tables and the shown point's emission.
  void ApplyDetectorAngles(double takeOffAngle, double azimuth);
  /// The modeless energy-by-position dialog's Apply: the seven map options (simulated data,
  /// layers, interpolated lines, sum, projection, Y plane, Z plane) and the diffusion (on or
  /// off, length in nm, surface factor) of the shown Simulation, which the maps read through
  /// the settings too.
  void ApplyEnergyOptions(const std::array<int, 7>& mapOptions, bool diffusion,
                          double diffusionLength, double surfaceFactor);
  QDialog* XRayDetectorDialog() const { return xrayDetectorDialog_; }
  QDialog* EnergyOptionsDialog() const { return energyOptionsDialog_; }

  /// Whether a refused command was refused (the message shown, the timer paused around it).
  bool Refused(int id);

  // The run's events.
  void Ticking(bool on) override;
  void Started(const RunStarted& event) override;
  void PointBegun(const PointStarted& event) override;
  void Tracked(const TrajectoryFinished& event) override;
  void Progressed(const RunProgress& progress) override;
  void PhaseChanged(RunPhase phase) override;
  void TickEnded() override;
  void PointEnded(const PointFinished& event) override;
  void SeriesEnded(const SeriesFinished& event) override;
  void ViewsChanged(ViewUpdate hints) override;
  void Message(const RunMessage& message) override;
  bool ResumeInterrupted() override;

 signals:
  void viewsUpdated(unsigned hints);
  /// Status-bar pane `pane` (0 the message line … 5 the run's phase) shows `text`.
  void statusText(int pane, const QString& text);
  void titleChanged(const QString& title);
  void scaleCommandsEnabled(bool enabled);
  /// The batch has no file left: the program closes.
  void closeRequested();

 private:
  /// Stops the view's timer while a message or a dialog is shown, and restarts it afterwards.
  class TimerPause;
  void Tell(const std::string& text, const std::string& caption, MessageIcon icon);
  bool Ask(const std::string& text, const std::string& caption);
  void SaveTo(const std::string& path);
  void AfterLoad();
  void BatchNext();
  void ShowModeless(bool xray);
  void SetTitle(const std::string& path);

  Prompter& prompter_;
  DocumentCore core_;
  RunDriver driver_;
  BatchProcessor batch_;
  bool batchActive_ = false;
  std::unique_ptr<Simulation> wizardSimulation_;
  int wizardStep_ = 0;
  QPointer<QDialog> xrayDetectorDialog_;
  QPointer<QDialog> energyOptionsDialog_;
};
