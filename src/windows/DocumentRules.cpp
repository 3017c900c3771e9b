/*
 * Toolkit-free tables and decisions for the document and its views: a command table built once and
 * searched by number, the toolbar layout, the running-simulation refusal check, file-dialog filter
 * conversion, the wizard's page stepping, the print caption and font size, and the mapping from an
 * update's hint bits to view and tree actions. Commands() is the one table behind both CommandOf
 * and Refuses, so an id missing from it makes CommandOf throw while Refuses never refuses it.
 * Apart from the two function-local tables, the only state is a WizardNavigator's own page and
 * step.
 */
#include "windows/DocumentRules.h"

#include <cstdio>

#include "simulation/quorel_error.h"

const std::vector<CommandInfo>& Commands() {
  // A function-local static, built on the first call and kept for the program's life, so
  // references returned by Commands and CommandOf stay valid; the last field of each entry is what
  // Refuses reads.
  static const std::vector<CommandInfo> commands = {
      {CmdNew, "&New\tCtrl+N", "New", "Set up a new simulation", true},
      {CmdOpen, "&Open...\tCtrl+O", "Open", "Open a simulation or results file", true},
      {CmdSave, "&Save\tCtrl+S", "Save", "Save the simulation", false},
      {CmdSaveAs, "Save &As...", "Save As", "Save the simulation under a new name", false},
      {CmdPrint, "Print...", "Print", "Print the display", false},
      {CmdPrintPreview, "Print Preview...", "Print Preview", "Show the printed page", false},
      {CmdBatchFiles, "Batch Processing Files...", "Batch Processing Files",
       "Run several settings files one after another", true},
      {CmdBatchFolders, "Batch Processing Folders...", "Batch Processing Folders",
       "Run every settings file below some folders", true},
      {CmdCopyDisplay, "&Copy Display", "Copy Display", "Copy the picture to the clipboard", false},
      {CmdCopyData, "Copy Data", "Copy Data", "Copy the display's data to the clipboard", true},
      {CmdExportData, "Export Data", "Export Data", "Write the display's data to a text file",
       true},
      {CmdExportDisplay, "Export &Display", "Export Display", "Save the picture as a bitmap",
       false},
      {CmdAdjustScale, "Adjust Scale", "Adjust Scale", "Set the display's scale", false},
      {CmdAutoAdjustScale, "Auto-Adjust Scale", "Auto-Adjust Scale",
       "Fit the display's scale to the data", false},
      {CmdRun, "Run", "Run", "Start the simulation", false},
      {CmdPause, "Pause", "Pause", "Pause or continue the simulation", false},
      {CmdStop, "Stop", "Stop", "Stop the simulation after the current point", false},
      {CmdModifySample, "Modify Sample", "Modify Sample", "Edit the sample's layers or grains",
       true},
      {CmdMicroscope, "Set Up Microscope", "Set Up Microscope",
       "Beam energies, electrons, tilt and line scan", true},
      {CmdDistributions, "Select Distributions", "Select Distributions",
       "Choose the results to collect", true},
      {CmdRuntimeOptions, "Runtime Options", "Runtime Options",
       "Minimum energy, trajectories kept and backups", true},
      {CmdPhysicalModels, "Change Physical Models", "Change Physical Models",
       "Choose the physical models", true},
      {CmdXRayDetectors, "X-Ray Detectors", "X-Ray Detectors", "Place the X-ray detector", true},
      {CmdDisplayOptions, "Display Options", "Display Options", "How trajectories are drawn",
       false},
      {CmdDistributionDisplayOptions, "Distribution Display Options",
       "Distribution Display Options", "How graphs are drawn", false},
      {CmdEnergyDisplayOptions, "Energy by Position Display Options",
       "Energy by Position Display Options", "How energy maps are drawn", true},
      {CmdWebPage, "Go to webpage...", "Go to webpage", "Open the program's web page", false},
      {CmdTutorial, "Go to tutorial...", "Go to tutorial", "Open the tutorial", false},
      {CmdAbout, "&About winquorel...", "About", "Program information and version", false},
      {CmdExit, "E&xit", "Exit", "Quit the program", false},
      {CmdToolbar, "&Toolbar", "Toolbar", "Show or hide the toolbar", false},
  };
  return commands;
}

const CommandInfo& CommandOf(int id) {
  // Linear search; the first entry with a matching id wins.
  for (const CommandInfo& command : Commands()) {
    if (command.id == id) return command;
  }
  throw quorel_error("unknown command " + std::to_string(id));
}

const std::vector<int>& ToolbarCommands() {
  // Each 0 is a separator, giving eight groups of buttons; Save As, the batch commands, X-Ray
  // Detectors, the web and tutorial commands, Exit and Toolbar are not on it.
  static const std::vector<int> buttons = {CmdNew,
                                           CmdOpen,
                                           CmdSave,
                                           0,
                                           CmdPrint,
                                           CmdPrintPreview,
                                           0,
                                           CmdCopyData,
                                           CmdCopyDisplay,
                                           CmdExportDisplay,
                                           CmdExportData,
                                           0,
                                           CmdModifySample,
                                           CmdMicroscope,
                                           CmdDistributions,
                                           CmdRuntimeOptions,
                                           CmdPhysicalModels,
                                           0,
                                           CmdDisplayOptions,
                                           CmdDistributionDisplayOptions,
                                           CmdEnergyDisplayOptions,
                                           0,
                                           CmdRun,
                                           CmdPause,
                                           CmdStop,
                                           0,
                                           CmdAutoAdjustScale,
                                           CmdAdjustScale,
                                           0,
                                           CmdAbout};
  return buttons;
}

bool Refuses(int id, char status) {
  // Only the status 'r' refuses anything; with any other status every command goes through.
  if (status != 'r') return false;
  for (const CommandInfo& command : Commands()) {
    if (command.id == id) return command.refusedWhileRunning;
  }
  // An id absent from the table is never refused.
  return false;
}

FileChoice SaveAsChoice(int chainLength) {
  // A chain of more than one point offers the results format first with .quo as default; a chain
  // of 1 or 0 offers only settings files with .sim.
  if (chainLength > 1)
    return {".quo", "Simulation and Results (*.quo)|*.quo|Simulation Settings (*.sim)|*.sim||"};
  return {".sim", "Simulation Settings (*.sim)|*.sim||"};
}

std::vector<std::string> DialogFilters(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Splits on '|' into alternating names and patterns; text after the last bar is dropped.
  while (at < filter.size()) {
    const std::size_t bar = filter.find('|', at);
    if (bar == std::string::npos) break;
    parts.push_back(filter.substr(at, bar - at));
    at = bar + 1;
  }
  std::vector<std::string> filters;
  // Pieces are read in pairs, stopping at an empty name or an unpaired last piece. For kOpenFilter
  // the first pair "Quorel Files (*.quo;*.sim)" and "*.quo; *.sim" becomes "Quorel Files (*.quo
  // *.sim)".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    // "Name (*.a;*.b)" with the patterns the toolkit matches: "*.a *.b".
    std::string patterns;
    std::string pattern;
    // The appended ';' flushes the last pattern; blanks are dropped and empty pieces between
    // semicolons are skipped.
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
        pattern.clear();
      } else if (c != ' ') {
        pattern += c;
      }
    }
    // The name keeps only the text before " (", because the bracketed part is rebuilt from the
    // pattern piece.
    const std::size_t open = parts[i].find(" (");
    const std::string name = open == std::string::npos ? parts[i] : parts[i].substr(0, open);
    filters.push_back(name + " (" + patterns + ")");
  }
  return filters;
}

WizardNavigator::Outcome WizardNavigator::After(int step) {
  // Only steps 1 to 4 replace the remembered step; a 0 from a page closed another way repeats the
  // previous step, which starts as Next.
  if (step >= WizardNext && step <= WizardCancel) step_ = step;
  switch (step_) {
    case WizardNext:
      // Next on the last page and Previous on the first keep the page and still show it again.
      if (HasNext()) ++page_;
      return Outcome::ShowPage;
    case WizardPrevious:
      if (HasPrevious()) --page_;
      return Outcome::ShowPage;
    case WizardFinish:
      return Outcome::Accepted;
    // Cancel, and a remembered step outside the handled cases, ends with Rejected.
    default:
      return Outcome::Rejected;
  }
}

std::string PrintCaption(const std::string& path, double beamX, double beamEnergy,
                         double backscatterCoefficient) {
  char numbers[160];
  // snprintf truncates to the 160-byte buffer; beamX 12.5, energy 20 and coefficient 0.15678 give
  // " Position: 12.50nm Energy: 20.00KeV  BackScattering Coefficient: 0.1568%".
  std::snprintf(numbers, sizeof numbers,
                " Position: %.2fnm Energy: %.2fKeV  BackScattering Coefficient: %.4f%%", beamX,
                beamEnergy, backscatterCoefficient);
  // The path comes first, so with a long path the numbers are the first to be cut at the
  // 239-character limit.
  return (path + numbers).substr(0, 239);
}

int PrintFontHeight(int pageHeight) {
  // Scales by 8/500 and truncates: a 3300-pixel page gives 52.8, so 52; any page under 63 pixels
  // gives 0.
  return static_cast<int>(pageHeight * 8 / 500.0);
}

ViewActions RouteViewHints(ViewUpdate hints, bool hasDisplay, int displayCode) {
  ViewActions actions;
  // Rebuilds when the hint asks or no display exists yet, but a display code of -1 suppresses it
  // either way; the other three actions follow their own bits independently.
  actions.rebuildAndDraw =
      (Has(hints, ViewUpdate::RedrawDisplay) || !hasDisplay) && displayCode != -1;
  actions.clear = Has(hints, ViewUpdate::ClearView);
  actions.copyData = Has(hints, ViewUpdate::CopyData);
  actions.exportData = Has(hints, ViewUpdate::ExportData);
  return actions;
}

TreeActions RouteTreeHints(ViewUpdate hints, bool treeRebuild, bool sectionTreeStale) {
  TreeActions actions;
  // With neither a stale tree nor a requested rebuild, the hints are ignored and both actions stay
  // false.
  if (!sectionTreeStale && !treeRebuild) return actions;
  // A rebuild requested by the document happens even without the RebuildTree bit.
  actions.rebuild = Has(hints, ViewUpdate::RebuildTree) || treeRebuild;
  actions.addRunningPoint = Has(hints, ViewUpdate::AddRunningPoint);
  return actions;
}
