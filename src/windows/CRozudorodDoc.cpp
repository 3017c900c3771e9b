/*
 * Implements the document. User commands arrive through OnCommand and are refused while the first
 * Simulation's status forbids them. The rest go to file, run, batch, settings or dialog handlers,
 * or on to the main view. Each modal prompt is wrapped in a TimerPause so the view's run timer
 * stops while a dialog is up. RunObserver callbacks from the driver become signals for views and
 * status panes 0–5. Whenever the chain is replaced, the driver, currentSimulation and the view
 * first drop their pointers into the old chain.
 */
#include "windows/CRozudorodDoc.h"

#include <QDesktopServices>
#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <new>

#include "boost_logging/Logging.h"
#include "dialogs/CXrayDialog.h"
#include "dialogs/DisplayDialogs.h"
#include "models/SelectModels.h"
#include "models/absorption/MassAbsorption.h"
#include "models/xray/XRays.h"
#include "results/Deposition.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/Presets.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"
#include "windows/CRozudorodView.h"
#include "windows/DocumentRules.h"
#include "windows/Prompter.h"

namespace {

/// The product's pages, opened with the system's browser.
constexpr const char* kWebPage = "https://quorel.example.org/";
constexpr const char* kTutorialPage = "https://quorel.example.org/tutorial/";

}  // namespace

// This is an RAII guard. It pauses only if a view exists and the driver's timer was active. On
// destruction it restarts the timer only if the driver's timer is still active, so a run stopped
// during the prompt stays stopped. Copying is deleted so one pause cannot restart the timer twice.
class CRozudorodDoc::TimerPause {
 public:
  explicit TimerPause(CRozudorodDoc& document) : document_(document) {
    paused_ = document_.view != nullptr && document_.driver_.TimerActive();
    if (paused_) document_.view->StopTimer();
  }
  ~TimerPause() {
    if (paused_ && document_.view != nullptr && document_.driver_.TimerActive())
      document_.view->StartTimer();
  }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;

 private:
  CRozudorodDoc& document_;
  bool paused_ = false;
};

// The initializers rely on the header's member order: core_ is built before driver_, which uses
// it, and batch_ uses both.
CRozudorodDoc::CRozudorodDoc(Prompter& prompter, RunClock& clock)
    : prompter_(prompter),
      core_(NewFirstSimulation()),
      driver_(core_, *this, clock),
      batch_(core_, driver_) {
  driver_.backupWriter = [](DocumentCore& document, const std::string& path) {
    WriteBackupFile(document, path);
  };
  // The user's saved look of graphs, when there is one beside the program.
  const std::string defaults = (ProgramDirectory() / kGraphOptionsFile).string();
  // Saved graph options are loaded only when that file can be opened. Otherwise graphOptions keeps
  // its defaults.
  if (std::ifstream(defaults)) graphOptions.Load(defaults);
}

CRozudorodDoc::~CRozudorodDoc() {
  // The QPointers read null once a dialog has been destroyed, and deleting null does nothing.
  delete xrayDetectorDialog_.data();
  delete energyOptionsDialog_.data();
}

std::vector<const Simulation*> CRozudorodDoc::ChainView() const {
  std::vector<const Simulation*> chain;
  for (const Simulation& simulation : core_.chain) chain.push_back(&simulation);
  return chain;
}

void CRozudorodDoc::OpenStartupFile(const std::string& name) {
  // The path is set before the probe, so an unreadable name still becomes the target of a later
  // Save.
  if (name.empty()) return;
  core_.path = name;
  std::ifstream probe(name, std::ios::binary);
  if (!probe) return;
  probe.close();
  treeRebuild = true;
  // Load problems are shown as error messages through Tell, which also pauses the timer.
  LoadDocumentFile(name, core_, [this](const std::string& text, const std::string& caption) {
    Tell(text, caption, MessageIcon::Error);
  });
  AfterLoad();
}

void CRozudorodDoc::Tell(const std::string& text, const std::string& caption, MessageIcon icon) {
  TimerPause pause(*this);
  prompter_.Tell(text, caption, icon);
}

bool CRozudorodDoc::Ask(const std::string& text, const std::string& caption) {
  TimerPause pause(*this);
  return prompter_.Ask(text, caption);
}

bool CRozudorodDoc::Refused(int id) {
  // Refuses applies the rule for this command against the first Simulation's status. A refusal
  // shows one warning and returns true.
  if (!Refuses(id, First().status)) return false;
  Tell(kNotWhileRunning, kNotWhileRunningCaption, MessageIcon::Warning);
  return true;
}

void CRozudorodDoc::SetTitle(const std::string& path) {
  // The path is capped at 255 characters before RunTitle builds the title.
  emit titleChanged(QString::fromStdString(RunTitle(path.substr(0, 255))));
}

// Returns false only for unknown ids, so the caller can route those elsewhere. Known commands
// return true even when refused or when no view exists.
bool CRozudorodDoc::OnCommand(int id) {
  switch (id) {
    case CmdNew:
      OnFileNew();
      return true;
    case CmdOpen:
      OnFileOpen();
      return true;
    case CmdSave:
      OnFileSave();
      return true;
    case CmdSaveAs:
      OnFileSaveAs();
      return true;
    case CmdRun:
      OnRun();
      return true;
    case CmdPause:
      OnPause();
      return true;
    case CmdStop:
      OnStop();
      return true;
    case CmdBatchFiles:
      OnBatchFiles();
      return true;
    case CmdBatchFolders:
      OnBatchFolders();
      return true;
    case CmdModifySample:
      OnSettings(SamplePage);
      return true;
    case CmdMicroscope:
      OnSettings(MicroscopePage);
      return true;
    case CmdDistributions:
      OnSettings(DistributionsPage);
      return true;
    case CmdRuntimeOptions:
      OnSettings(OptionsPage);
      return true;
    case CmdPhysicalModels:
      OnSettings(PhysicsPage);
      return true;
    case CmdCopyData:
      if (!Refused(id)) UpdateAllViews(ViewUpdate::CopyData);
      return true;
    case CmdExportData:
      if (!Refused(id)) UpdateAllViews(ViewUpdate::ExportData);
      return true;
    case CmdXRayDetectors:
    case CmdEnergyDisplayOptions:
      // One case serves both dialogs, and the flag picks the X-ray detector dialog.
      if (!Refused(id)) ShowModeless(id == CmdXRayDetectors);
      return true;
    case CmdWebPage:
    case CmdTutorial:
      QDesktopServices::openUrl(QUrl(id == CmdWebPage ? kWebPage : kTutorialPage));
      return true;
    case CmdPrint:
    case CmdPrintPreview:
    case CmdCopyDisplay:
    case CmdExportDisplay:
    case CmdAdjustScale:
    case CmdAutoAdjustScale:
    case CmdDisplayOptions:
    case CmdDistributionDisplayOptions:
      // Display commands go straight to the view with its timer paused, and are silently dropped
      // when there is no view.
      if (view != nullptr) {
        TimerPause pause(*this);
        view->OnCommand(id);
      }
      return true;
    default:
      return false;
  }
}

void CRozudorodDoc::OnFileNew() {
  if (Refused(CmdNew)) return;
  // The new settings are built before anything is touched. If memory runs out, the current
  // document is left exactly as it was.
  try {
    wizardSimulation_ = NewFirstSimulation();
  } catch (const std::bad_alloc&) {
    Tell(kNoMemory, kNoMemoryCaption, MessageIcon::Error);
    return;
  }
  WizardNavigator wizard;
  wizardStep_ = WizardNext;
  WizardNavigator::Outcome outcome = WizardNavigator::Outcome::ShowPage;
  // Pages are shown until the navigator gives an outcome other than ShowPage, and each answer
  // decides the next page.
  while (outcome == WizardNavigator::Outcome::ShowPage) {
    int step = 0;
    {
      TimerPause pause(*this);
      step = prompter_.SettingsPage(wizard.Page(), *wizardSimulation_, &wizard);
    }
    outcome = wizard.After(step);
    wizardStep_ = wizard.Step();
  }
  // A rejected wizard throws its Simulation away and leaves the open document unchanged.
  if (outcome == WizardNavigator::Outcome::Rejected) {
    wizardSimulation_.reset();
    wizardStep_ = 0;
    return;
  }
  // These three steps must come before chain.clear(), because the driver, currentSimulation and
  // the view still point into the old chain.
  driver_.Forget();
  core_.currentSimulation = nullptr;
  if (view != nullptr) view->ForgetDisplayResults();
  core_.chain.clear();
  core_.chain.push_back(std::move(wizardSimulation_));
  core_.path = kUntitled;
  SetTitle(core_.path);
  Simulation& first = core_.First();
  first.sectionTreeStale = 1;
  core_.currentSimulation = &first;
  treeRebuild = true;
  UpdateAllViews(ViewUpdate::RebuildTree | ViewUpdate::ClearView);
  wizardStep_ = 0;
  // The offer to start a run is made only when the new settings define at least one region.
  if (!first.regions.empty() && Ask(kBeginQuestion, kBeginCaption)) OnRun();
}

void CRozudorodDoc::OnFileOpen() {
  if (Refused(CmdOpen)) return;
  // Any run is stopped before the file dialog opens. An empty path from the dialog means it was
  // cancelled.
  OnStop();
  std::string path;
  {
    TimerPause pause(*this);
    path = prompter_.OpenFile(kOpenFilter, ".quo");
  }
  if (!path.empty()) OpenFile(path);
}

void CRozudorodDoc::OpenFile(const std::string& path) {
  OnStop();
  // The path and title change before the probe, so a missing file still renames the document.
  core_.path = path;
  SetTitle(path);
  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    Tell(kFileNotFound, kErrorCaption, MessageIcon::Error);
    return;
  }
  probe.close();
  // The old points go with the old chain: nothing may point at them any longer.
  driver_.Forget();
  core_.currentSimulation = nullptr;
  if (view != nullptr) view->ForgetDisplayResults();
  LoadReport report;
  bool told = false;
  const int code = LoadDocumentFile(
      path, core_,
      [this, &told](const std::string& text, const std::string& caption) {
        told = true;
        Tell(text, caption, MessageIcon::Error);
      },
      &report);
  { QUOREL_LOG(info) << "Opened " << path << " (read code " << code << ")"; }
  // Exactly one message is shown. Code -1 means not found, then a damage report, then a partial
  // read with a nonzero code. The partial-read message is skipped when the loader's callback
  // already spoke (told).
  if (code == -1) {
    Tell(kFileNotFound, kErrorCaption, MessageIcon::Error);
  } else if (report.Damaged()) {
    Tell(path + " is " + report.Describe() + ".", kErrorCaption, MessageIcon::Error);
  } else if (code != 0 && !told) {
    Tell(path + " is not a whole simulation file: only its first parts could be read.",
         kErrorCaption, MessageIcon::Error);
  }
  // The tree is rebuilt and the views reset even after a failed or partial load.
  treeRebuild = true;
  AfterLoad();
}

void CRozudorodDoc::AfterLoad() {
  // After a load, the first Simulation becomes the shown one, its section tree is marked stale,
  // and the views rebuild the tree and clear.
  Simulation& first = core_.First();
  first.sectionTreeStale = 1;
  core_.currentSimulation = &first;
  UpdateAllViews(ViewUpdate::RebuildTree | ViewUpdate::ClearView);
}

void CRozudorodDoc::OnFileSave() {
  // An untitled document has nowhere to go yet, so Save becomes Save As.
  if (core_.path == kUntitled) {
    OnFileSaveAs();
    return;
  }
  SaveTo(core_.path);
}

void CRozudorodDoc::OnFileSaveAs() {
  // The filter and default extension depend on how many Simulations the chain holds.
  const FileChoice choice = SaveAsChoice(ChainLength());
  std::string path;
  {
    TimerPause pause(*this);
    path = prompter_.SaveFile(choice.filter, choice.defaultExtension,
                              core_.path == kUntitled ? std::string() : core_.path);
  }
  if (path.empty()) return;
  core_.path = path;
  // Save flags on the first Simulation follow the chosen name before anything is written.
  SetSaveFlagsForPath(First(), path);
  SaveTo(path);
}

void CRozudorodDoc::SaveTo(const std::string& path) {
  // The title changes to the new path even if the write fails.
  SetTitle(path);
  std::string error;
  if (!SaveDocumentFile(core_, path, &error)) {
    // The previous file is untouched; say why nothing was written.
    { QUOREL_LOG(error) << "Cannot save " << path << ": " << error; }
    Tell(error, kErrorCaption, MessageIcon::Error);
    return;
  }
  emit statusText(0, QString::fromStdString("Saved " + path));
}

void CRozudorodDoc::OnRun() {
  // A tick timer already running is held during Run and resumed only if still active afterwards. A
  // newly started timer arrives through Ticking.
  TimerPause pause(*this);
  driver_.Run();
}

void CRozudorodDoc::OnPause() {
  // Pause is ignored unless the first Simulation's status is 'r'.
  if (!Running()) return;
  driver_.Pause();
}

void CRozudorodDoc::OnStop() {
  driver_.Stop();
}

void CRozudorodDoc::OnBatchFiles() {
  if (Refused(CmdBatchFiles)) return;
  OnStop();
  std::vector<std::string> files;
  {
    TimerPause pause(*this);
    files = prompter_.OpenFiles(kBatchFilter, ".sim");
  }
  // A cancelled chooser and an empty selection both get the same no-files error.
  if (files.empty()) {
    Tell(kNoBatchFiles, kErrorCaption, MessageIcon::Error);
    return;
  }
  StartBatch(files);
}

void CRozudorodDoc::OnBatchFolders() {
  if (Refused(CmdBatchFolders)) return;
  OnStop();
  std::vector<std::string> folders;
  {
    TimerPause pause(*this);
    folders = prompter_.Folders();
  }
  if (folders.empty()) {
    Tell(kNoBatchFiles, kErrorCaption, MessageIcon::Error);
    return;
  }
  try {
    // SetFolders may throw quorel_error. Its text is shown and no batch starts.
    batch_.SetFolders(folders);
  } catch (const quorel_error& error) {
    Tell(error.what(), kErrorCaption, MessageIcon::Error);
    return;
  }
  batchActive_ = true;
  BatchNext();
}

void CRozudorodDoc::StartBatch(const std::vector<std::string>& files) {
  // There is no Refused check here, which lets the command line start a batch directly. The first
  // status is set to 'f' before the first file is taken.
  batch_.SetFiles(files);
  batchActive_ = true;
  First().status = 'f';
  BatchNext();
}

void CRozudorodDoc::BatchNext() {
  // StartNext may replace the chain, so old pointers are dropped first. If StartNext sets no
  // current Simulation, the first one is used.
  core_.currentSimulation = nullptr;
  if (view != nullptr) view->ForgetDisplayResults();
  // The index is read before StartNext, so a failure message names the file this call tried.
  const int index = batch_.batchIndex;
  const bool started = batch_.StartNext();
  if (core_.currentSimulation == nullptr) core_.currentSimulation = &First();
  if (started) return;
  // When the list is exhausted, the program is asked to close. Otherwise the batch halts on the
  // unreadable file, and the failure is logged, shown in pane 0 and told.
  if (batch_.finished) {
    emit closeRequested();
    return;
  }
  const std::string file = batch_.batchList[static_cast<std::size_t>(index)];
  { QUOREL_LOG(error) << "Batch stopped: cannot read " << file; }
  emit statusText(0, QString::fromStdString("Batch stopped: cannot read " + file));
  Tell("Cannot read the settings file " + file + ": the batch stops here.", kErrorCaption,
       MessageIcon::Error);
}

void CRozudorodDoc::OnSettings(int page) {
  // Page values index this table, so they must be 0–4 in the order Sample, Microscope,
  // Distributions, Options, Physics.
  static constexpr int kCommands[] = {CmdModifySample, CmdMicroscope, CmdDistributions,
                                      CmdRuntimeOptions, CmdPhysicalModels};
  if (Refused(kCommands[page])) return;
  int result = 0;
  {
    TimerPause pause(*this);
    result = prompter_.SettingsPage(page, First(), nullptr);
  }
  // A result of 0 means the page was cancelled, and nothing changes. Physics changes re-run model
  // selection.
  if (result == 0) return;
  if (page == PhysicsPage) SelectModels(First());
  First().sectionTreeStale = 1;
  UpdateAllViews(ViewUpdate::RebuildTree | ViewUpdate::RedrawDisplay);
}

void CRozudorodDoc::SelectSection(const SectionSelection& selection) {
  Simulation& first = First();
  first.selectedDisplay = selection.code;
  // An empty symbol keeps the element already selected.
  if (selection.symbol[0] != '\0') first.selectedSymbol = selection.symbol;
  Simulation* shown = nullptr;
  // The index picks a chain entry by walking the chain: with three entries, 2 gives the third. A
  // negative or too-large index falls back to the running point, else the first.
  if (selection.pointIndex >= 0 && selection.pointIndex < ChainLength()) {
    int index = 0;
    for (Simulation& simulation : core_.chain) {
      if (index++ == selection.pointIndex) shown = &simulation;
    }
  }
  if (shown == nullptr) shown = RunningPoint() != nullptr ? RunningPoint() : &first;
  core_.currentSimulation = shown;
  emit scaleCommandsEnabled(selection.scaleCommandsEnabled);
  UpdateAllViews(ViewUpdate::RedrawDisplay);
  // Pane 1 shows six decimals, for example 0.301234. The 64-byte buffer truncates anything longer.
  char text[64];
  std::snprintf(text, sizeof text, "Backscattering Coefficient: %.6f",
                shown->backscatterCoefficient);
  emit statusText(1, text);
}

void CRozudorodDoc::UpdateAllViews(ViewUpdate hints) {
  emit viewsUpdated(static_cast<unsigned>(hints));
}

void CRozudorodDoc::ApplyDetectorAngles(double takeOffAngle, double azimuth) {
  Simulation* current = Current();
  // The loop covers the first and the shown Simulation. When they are the same, or current is
  // null, it effectively updates one.
  for (Simulation* simulation : {&First(), current}) {
    if (simulation == nullptr) continue;
    simulation->takeOffAngle = takeOffAngle;
    simulation->detectorAzimuth = static_cast<float>(azimuth);
  }
  // Only the first Simulation's table problem is reported. The shown point's table is rebuilt
  // without one, and its emission is recomputed from the new angles.
  const std::string problem = BuildAbsorptionTable(First());
  if (current != nullptr && current != &First()) BuildAbsorptionTable(*current);
  if (current != nullptr) RecomputeEmission(*current);
  if (!problem.empty()) Tell(problem, kErrorCaption, MessageIcon::Error);
  UpdateAllViews(ViewUpdate::RedrawDisplay);
}

void CRozudorodDoc::ApplyEnergyOptions(const std::array<int, 7>& mapOptions, bool diffusion,
                                       double diffusionLength, double surfaceFactor) {
  Simulation* current = Current();
  // With nothing shown, Apply changes nothing. Otherwise the shown and first Simulations receive
  // the same options.
  if (current == nullptr) return;
  for (Simulation* simulation : {current, &First()}) {
    simulation->energyByPosition = mapOptions;
    simulation->diffusionEnabled = diffusion ? 1 : 0;
    simulation->diffusionLength = diffusionLength;
    simulation->surfaceFactor = surfaceFactor;
  }
  // The diffused grid is recomputed only when diffusion is on.
  if (diffusion) ComputeDiffusedGrid(*current);
  UpdateAllViews(ViewUpdate::RedrawDisplay);
}

void CRozudorodDoc::ShowModeless(bool xray) {
  QPointer<QDialog>& field = xray ? xrayDetectorDialog_ : energyOptionsDialog_;
  // The QPointer clears when its dialog is destroyed, so each kind has at most one live dialog.
  // Asking again just raises it.
  if (field) {
    field->raise();
    field->activateWindow();
    return;
  }
  QWidget* owner = view != nullptr ? view->window() : nullptr;
  if (xray) {
    // The X-ray dialog starts from the first Simulation's angles, and its Apply writes back
    // through ApplyDetectorAngles.
    auto* detectors = new CXrayDialog(First().takeOffAngle, First().detectorAzimuth, owner);
    detectors->apply = [this](double takeOff, double azimuth) {
      ApplyDetectorAngles(takeOff, azimuth);
    };
    field = detectors;
    detectors->show();
    return;
  }
  // The energy dialog starts from the shown Simulation, else the first, and its Apply goes through
  // ApplyEnergyOptions.
  const Simulation& shown = Current() != nullptr ? *Current() : First();
  CDEpos_Dlg::Options options;
  options.energyByPosition = shown.energyByPosition;
  options.diffusionEnabled = shown.diffusionEnabled;
  options.diffusionLength = shown.diffusionLength;
  options.surfaceFactor = shown.surfaceFactor;
  auto* energy = new CDEpos_Dlg(options, shown.deposDivisions[1], shown.deposDivisions[2], owner);
  energy->apply = [this](const CDEpos_Dlg::Options& chosen) {
    ApplyEnergyOptions(chosen.energyByPosition, chosen.diffusionEnabled != 0,
                       chosen.diffusionLength, chosen.surfaceFactor);
  };
  field = energy;
  energy->show();
}

// The run's events.

void CRozudorodDoc::Ticking(bool on) {
  // With no view, the driver's timer requests are ignored.
  if (view == nullptr) return;
  if (on)
    view->StartTimer();
  else
    view->StopTimer();
}

void CRozudorodDoc::Started(const RunStarted& event) {
  { QUOREL_LOG(info) << "Run started: " << event.path; }
}

void CRozudorodDoc::PointBegun(const PointStarted& event) {
  // Only points flagged as shown reset and redraw the view. Other points run without display.
  if (event.shown && view != nullptr) view->BeginRunDisplay();
}

void CRozudorodDoc::Tracked(const TrajectoryFinished& event) {
  if (view != nullptr) view->AddTrajectory(event.trajectory, event.shown);
}

void CRozudorodDoc::Progressed(const RunProgress& progress) {
  // Panes 1–4 follow the run. An empty backscatter text leaves pane 1 showing its last value.
  const RunStatusTexts texts = DescribeProgress(progress);
  emit titleChanged(QString::fromStdString(texts.title));
  if (!texts.backscatter.empty()) emit statusText(1, QString::fromStdString(texts.backscatter));
  emit statusText(2, QString::fromStdString(texts.elapsed));
  emit statusText(3, QString::fromStdString(texts.remaining));
  emit statusText(4, QString::fromStdString(texts.progress));
}

void CRozudorodDoc::PhaseChanged(RunPhase phase) {
  emit statusText(5, RunPhaseText(phase));
}

void CRozudorodDoc::TickEnded() {
  // update() schedules a repaint rather than drawing now.
  if (view != nullptr) view->update();
}

void CRozudorodDoc::PointEnded(const PointFinished& event) {
  if (event.shown && view != nullptr) view->RenderDisplay();
}

void CRozudorodDoc::SeriesEnded(const SeriesFinished& event) {
  // Outside a batch, the end of a series only refreshes the title with the run's path.
  if (!batchActive_) {
    SetTitle(event.path);
    return;
  }
  // The run returns first; then its results are saved and the next file taken.
  QTimer::singleShot(0, this, [this] {
    std::string error;
    // A failed save is logged and shown in pane 0 but does not stop the batch, so the next file is
    // still taken.
    if (!batch_.SaveFinished(&error)) {
      QUOREL_LOG(error) << "Batch: cannot save " << core_.path << ": " << error;
      emit statusText(0, QString::fromStdString("Cannot save " + core_.path));
    }
    BatchNext();
  });
}

void CRozudorodDoc::ViewsChanged(ViewUpdate hints) {
  UpdateAllViews(hints);
}

void CRozudorodDoc::Message(const RunMessage& message) {
  Tell(message.text, message.caption, message.icon);
}

bool CRozudorodDoc::ResumeInterrupted() {
  // The driver's question about resuming an interrupted run is asked with the timer paused, and
  // the answer goes back to the driver.
  return Ask(kResumeQuestion, kResumeCaption);
}
