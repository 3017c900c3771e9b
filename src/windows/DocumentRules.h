#pragma once

#include <string>
#include <vector>

#include "simulation/run/RunObserver.h"

// The document's rules that do not depend on the window toolkit: its commands and which of them
// a running simulation refuses, the set-up wizard's navigation, the file dialogs' choices, the
// printed caption, and what the views do with an update's hints.

/// Command numbers of the menus and the toolbar.
enum Command : int {
  CmdNew = 57600,
  CmdOpen = 57601,
  CmdSave = 57603,
  CmdSaveAs = 57604,
  CmdPrint = 57607,
  CmdPrintPreview = 57609,
  CmdAbout = 57664,
  CmdExit = 57665,
  CmdToolbar = 59392,
  CmdBatchFiles = 32822,
  CmdBatchFolders = 32836,
  CmdCopyDisplay = 32825,
  CmdCopyData = 32831,
  CmdExportData = 32821,
  CmdExportDisplay = 32826,
  CmdAdjustScale = 32803,
  CmdAutoAdjustScale = 32801,
  CmdRun = 32774,
  CmdPause = 32828,
  CmdStop = 1065,
  CmdModifySample = 32771,
  CmdMicroscope = 32773,
  CmdDistributions = 32810,
  CmdRuntimeOptions = 32775,
  CmdPhysicalModels = 32772,
  CmdXRayDetectors = 32829,
  CmdDisplayOptions = 32786,
  CmdDistributionDisplayOptions = 32816,
  CmdEnergyDisplayOptions = 32830,
  CmdWebPage = 32833,
  CmdTutorial = 32832,
};

struct CommandInfo {
  int id;
  const char* menuText;    ///< with "&" before the mnemonic and "\t" before the shortcut
  const char* tip;         ///< tool tip of a toolbar button
  const char* statusText;  ///< what the status line says while the command is pointed at
  bool refusedWhileRunning;
};

/// Every command of the document and the application.
const std::vector<CommandInfo>& Commands();
/// The command with that number; throws quorel_error for an unknown number.
const CommandInfo& CommandOf(int id);

/// The toolbar, left to right; 0 marks a separator.
const std::vector<int>& ToolbarCommands();

inline constexpr const char* kNotWhileRunning = "Option not available while simulation is running!";
inline constexpr const char* kNotWhileRunningCaption = "Simulation Notice!";
inline constexpr const char* kFileNotFound = "File not found!";
inline constexpr const char* kErrorCaption = "Error!";
inline constexpr const char* kBeginQuestion = "Begin Simulation?";
inline constexpr const char* kBeginCaption = "New Simulation Request";
inline constexpr const char* kNoBatchFiles = "No simulation file(s) selectioned";
inline constexpr const char* kNoMemory = "Not enough memory to create new simulation!";
inline constexpr const char* kNoMemoryCaption = "Simulation Error!";
inline constexpr const char* kUntitled = "Untitled";

inline constexpr const char* kOpenFilter =
    "Quorel Files (*.quo;*.sim)|*.quo; *.sim|Simulation and Results (*.quo)|*.quo|"
    "Simulation Settings (*.sim)|*.sim|Restore Backups (*.quo.bak)|*.quo.bak||";
inline constexpr const char* kBatchFilter = "Simulation Settings (*.sim)|*.sim||";
inline constexpr const char* kDataFilter = "Data file (*.dat)|*.dat||";
inline constexpr const char* kBitmapFilter = "BitMaps (*.bmp)|*.bmp|All Files (*.*)|*.*||";

/// Whether the first Simulation's status `status` makes the document refuse command `id`.
bool Refuses(int id, char status);

/// A file dialog's choice of types: the default extension (with its dot) and the filter in the
/// "Name|patterns|Name|patterns||" form.
struct FileChoice {
  std::string defaultExtension;
  std::string filter;
};
/// Save As offers results only for a document that holds simulated points.
FileChoice SaveAsChoice(int chainLength);

/// One filter of the "Name|patterns|...||" form as the toolkit's file dialogs write it
/// ("Name (*.a *.b)"), in order.
std::vector<std::string> DialogFilters(const std::string& filter);

/// The set-up wizard's pages, in order.
enum WizardPage : int {
  SamplePage = 0,
  MicroscopePage,
  DistributionsPage,
  OptionsPage,
  PhysicsPage,
  WizardPageCount
};
/// How a page was left: the button that closed it (the page's values are kept for each).
enum WizardStep : int {
  WizardNone = 0,
  WizardNext = 1,
  WizardPrevious = 2,
  WizardFinish = 3,
  WizardCancel = 4
};

/// The wizard's way through its pages.
class WizardNavigator {
 public:
  enum class Outcome { ShowPage, Accepted, Rejected };

  int Page() const { return page_; }
  /// Whether the page offers "<-- Previous" and "Next -->".
  bool HasPrevious() const { return page_ > 0; }
  bool HasNext() const { return page_ + 1 < WizardPageCount; }
  /// After a page has closed with `step` (a page closed any other way leaves the last step).
  Outcome After(int step);
  int Step() const { return step_; }

 private:
  int page_ = SamplePage;
  int step_ = WizardNext;
};

/// The caption printed under the picture: "<path> Position: <x>nm Energy: <E>KeV
/// BackScattering Coefficient: <η>%", at most 239 characters.
std::string PrintCaption(const std::string& path, double beamX, double beamEnergy,
                         double backscatterCoefficient);
/// Height of the caption's font for a page `pageHeight` pixels high.
int PrintFontHeight(int pageHeight);

/// What the main view does with an update's hints, in the order it does it.
struct ViewActions {
  bool rebuildAndDraw = false;  ///< hint 1 (or no display yet) and the code is not −1
  bool clear = false;           ///< hint 16
  bool copyData = false;        ///< hint 32
  bool exportData = false;      ///< hint 8
};
ViewActions RouteViewHints(ViewUpdate hints, bool hasDisplay, int displayCode);

/// What the section tree does with an update. It looks at the hints only while the settings
/// say the tree is stale or the document asks for a rebuild.
struct TreeActions {
  bool rebuild = false;          ///< list every point afresh
  bool addRunningPoint = false;  ///< then add the point that has just started
};
TreeActions RouteTreeHints(ViewUpdate hints, bool treeRebuild, bool sectionTreeStale);

/// The main frame's interactive resize: while the user drags, a view that changes size waits;
/// when the drag ends, the waiting view rescales once.
class ResizeTracker {
 public:
  void Begin() {
    sizingInProgress = true;
    pendingRescaleView = nullptr;
  }
  /// A view changed size: true when it should rescale now; otherwise it waits for End.
  bool Resized(void* view) {
    if (!sizingInProgress) return true;
    pendingRescaleView = view;
    return false;
  }
  /// The drag has ended: the view to rescale now, or null.
  void* End() {
    sizingInProgress = false;
    void* view = pendingRescaleView;
    pendingRescaleView = nullptr;
    return view;
  }

  bool sizingInProgress = false;
  void* pendingRescaleView = nullptr;
};
