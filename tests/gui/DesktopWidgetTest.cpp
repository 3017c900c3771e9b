// The desktop application's widgets on Qt's offscreen platform: the document's commands with a
// scripted user, runs driven by the view's timer, the section tree's selection, the picture and
// data commands, printing, batches and the splash.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/CXrayDialog.h"
#include "dialogs/DisplayDialogs.h"
#include "dialogs/Element_Composition_Dlg.h"
#include "dialogs/Layer_dlg.h"
#include "dialogs/SettingsDialogs.h"
#include "display/CDisplay.h"
#include "display/CDisplay_DEpos.h"
#include "display/CDisplay_XRay.h"
#include "display/CSectionView.h"
#include "models/Element.h"
#include "results/Distribution.h"
#include "results/TextExport.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"
#include "windows/CMainFrame.h"
#include "windows/CRozudorodDoc.h"
#include "windows/CRozudorodView.h"
#include "windows/CSplashWnd.h"
#include "windows/DocumentRules.h"
#include "windows/Prompter.h"

namespace fs = std::filesystem;

namespace {

// Makes an empty folder under the system temp directory for one test and returns its path.
// Anything left there from an earlier run is removed first, so expectations such as fs::exists
// only see files this run wrote. Each test passes its own name, so tests never share a folder.
fs::path Scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("quorel_widgets_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Reads the whole file as raw bytes, with no newline translation, so tests can compare saved files
// byte for byte or check magic numbers such as "BM" and "%PDF-".
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// A user who answers from a script and remembers what was shown.
class ScriptedPrompter : public Prompter {
 public:
  // One message shown through Tell, kept in order so tests can check the last one or count them.
  struct Told {
    std::string text;
    std::string caption;
    MessageIcon icon;
    // Read from the view when the message arrives. It is false if no view has been attached yet.
    bool timerRunning;  ///< the run's timer was running while the box was shown
  };

  // Never blocks. It records the message and also whether the view's run timer was running at that
  // moment, which is how tests see the timer paused around a notice.
  void Tell(const std::string& text, const std::string& caption, MessageIcon icon) override {
    told.push_back({text, caption, icon, view != nullptr && view->TimerRunning()});
  }
  // Every question gets the same scripted answer; with the default false, each question is
  // declined. The text and caption are joined into one string only so tests can count questions.
  bool Ask(const std::string& text, const std::string& caption) override {
    asked.push_back(text + " / " + caption);
    return answer;
  }
  // The filter and title arguments are ignored; each open dialog returns whatever path the test
  // put in openAnswer.
  std::string OpenFile(const std::string&, const std::string&) override { return openAnswer; }
  std::vector<std::string> OpenFiles(const std::string&, const std::string&) override {
    return filesAnswer;
  }
  std::vector<std::string> Folders() override { return {}; }
  // Records "filter extension" so tests can check which kind of file was offered, for example
  // settings (*.sim) against results (*.quo). It returns saveAnswer; with an empty saveAnswer,
  // that empty path is returned.
  std::string SaveFile(const std::string& filter, const std::string& extension,
                       const std::string&) override {
    saveFilters.push_back(filter + " " + extension);
    return saveAnswer;
  }
  // Records each page shown: inside the wizard as its page number, outside as -1 - page, so page 0
  // outside becomes -1 and cannot be mistaken for page 0 in the wizard. It returns the next
  // scripted step and 0 once the script is used up.
  int SettingsPage(int page, Simulation&, const WizardNavigator* wizard) override {
    pagesShown.push_back(wizard != nullptr ? page : -1 - page);
    if (pageSteps.empty()) return 0;
    const int step = pageSteps.front();
    pageSteps.pop_front();
    return step;
  }

  // Set by the fixture after the frame exists, so Tell can ask the view about its timer.
  CRozudorodView* view = nullptr;
  std::vector<Told> told;
  std::vector<std::string> asked;
  bool answer = false;
  std::string openAnswer;
  std::vector<std::string> filesAnswer;
  std::string saveAnswer;
  std::vector<std::string> saveFilters;
  // Steps are taken from the front, one per page shown.
  std::deque<int> pageSteps;
  std::vector<int> pagesShown;
};

// Builds a real document and main window for each test and shows them on the offscreen platform.
// The scripted prompter stands in for the user in every message box and file dialog.
class Desktop : public ::testing::Test {
 protected:
  // The splash is turned off so it cannot appear during a test and swallow the first key press, as
  // it does in the splash test. The prompter member is declared before the document and frame, so
  // it is constructed before both of them take a reference to it.
  void SetUp() override {
    CSplashWnd::EnableSplashScreen(false);
    document = std::make_unique<CRozudorodDoc>(prompter);
    frame = std::make_unique<CMainFrame>(*document, prompter);
    // The view pointer can only be taken once the frame exists, which is why it is set here and
    // not in the prompter.
    prompter.view = &frame->View();
    // Size and show come before processing events, so layout has run when tests read the splitter
    // sizes and pane texts.
    frame->resize(900, 600);
    frame->show();
    QCoreApplication::processEvents();
  }
  // The frame is destroyed before the document it was built over. The prompter, a plain member,
  // outlives both.
  void TearDown() override {
    frame.reset();
    document.reset();
  }

  /// Gives the document's first Simulation a copper sample and `electrons` per point.
  void CopperSample(int electrons) {
    // BuildSample returns a value only on failure, so an empty optional means the sample was
    // built. An ASSERT inside a helper returns only from the helper; the calling test goes on
    // after a failure.
    ASSERT_FALSE(
        BuildSample(document->First(), {{"Cu", "Cu", 0, 200}}, MultiLayer, true, 0).has_value());
    document->First().electronCount = electrons;
    document->First().startEnergy = 15.0;
  }

  /// Lets the event loop run the simulation until it has finished.
  void RunToEnd() {
    QElapsedTimer clock;
    clock.start();
    // It waits while the document reports a run or the driver's timer is still active, for at most
    // 60 seconds. Each pass handles events for up to 20 ms.
    while ((document->Running() || document->Driver().TimerActive()) && clock.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Only reached as a failure when the 60-second limit ran out first.
    ASSERT_FALSE(document->Running()) << "the run did not end";
  }

  ScriptedPrompter prompter;
  std::unique_ptr<CRozudorodDoc> document;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(Desktop, FrameHasItsPanesToolbarAndSplitter) {
  EXPECT_EQ(frame->windowTitle(), "Quorel v2.51");
  // The six status-bar panes in order, as the frame shows them before any run; the last one is
  // blank.
  const char* panes[] = {"Ready",
                         "Backscattering Coefficient 0.000000 ",
                         "Elapsed Time: 00:00:00",
                         "Time Remaining: 00:00:00",
                         "Progress:     0.0%",
                         "                        "};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(frame->Pane(i).text(), panes[i]) << i;
  int buttons = 0;
  // Separators are actions too, so only the others are counted as buttons.
  for (QAction* action : frame->ToolBar().actions()) buttons += action->isSeparator() ? 0 : 1;
  EXPECT_EQ(buttons, 23);
  EXPECT_EQ(frame->Action(CmdNew)->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(frame->Action(CmdRun)->toolTip(), "Run");
  const QList<int> sizes = frame->Splitter().sizes();
  ASSERT_EQ(sizes.size(), 2);
  // The left pane is expected at about a quarter of the splitter's total width, within 12 pixels.
  EXPECT_NEAR(sizes[0], (sizes[0] + sizes[1]) / 4, 12);
}

TEST_F(Desktop, RunsThroughTheViewTimerAndRefusesChangesWhileRunning) {
  CopperSample(400);
  frame->Trigger(CmdRun);
  ASSERT_TRUE(document->Running());
  ASSERT_TRUE(frame->View().TimerRunning());
  // Two commands are refused while the run is going, so exactly two notices are expected.
  frame->Trigger(CmdModifySample);
  frame->Trigger(CmdNew);
  ASSERT_EQ(prompter.told.size(), 2u);
  for (const auto& told : prompter.told) {
    EXPECT_EQ(told.text, "Option not available while simulation is running!");
    EXPECT_EQ(told.caption, "Simulation Notice!");
    // False means the view stopped its timer before the notice and started it again afterwards.
    EXPECT_FALSE(told.timerRunning);  // stopped while the message is shown
  }
  // The refused Modify Sample must not have opened any settings page.
  EXPECT_TRUE(prompter.pagesShown.empty());
  EXPECT_TRUE(frame->View().TimerRunning());  // and started again
  // Pause works as a toggle: the first trigger stops the timer and shows "Paused", the second
  // starts it again.
  frame->Trigger(CmdPause);
  EXPECT_FALSE(frame->View().TimerRunning());
  EXPECT_EQ(frame->Pane(5).text(), "Paused");
  frame->Trigger(CmdPause);
  EXPECT_TRUE(frame->View().TimerRunning());
  RunToEnd();
  EXPECT_EQ(frame->Pane(5).text(), "Stopped");
  EXPECT_EQ(frame->Pane(4).text(), "Progress: 100.0%");
  // Before any run the chain holds one entry, the settings; the one finished point makes it two.
  EXPECT_EQ(document->ChainLength(), 2);
  // The finished point is in the tree.
  ASSERT_EQ(frame->Tree().topLevelItemCount(), 1);
  EXPECT_EQ(frame->Tree().topLevelItem(0)->text(0), "15.00 KeV");
}

TEST_F(Desktop, WizardNavigatesAndCancelLeavesTheDocument) {
  const Simulation* before = &document->First();
  // The five steps move through pages 0, 1, back to 0, then 1 and 2, where Cancel ends the wizard.
  // The page numbers are non-negative because they were shown inside the wizard.
  prompter.pageSteps = {WizardNext, WizardPrevious, WizardNext, WizardNext, WizardCancel};
  frame->Trigger(CmdNew);
  EXPECT_EQ(prompter.pagesShown, (std::vector<int>{0, 1, 0, 1, 2}));
  // After Cancel, the document keeps the very same settings object and is still "Untitled".
  EXPECT_EQ(&document->First(), before);
  EXPECT_EQ(document->PathName(), "Untitled");

  prompter.pagesShown.clear();
  prompter.pageSteps = {WizardNext, WizardFinish};
  frame->Trigger(CmdNew);
  EXPECT_EQ(prompter.pagesShown, (std::vector<int>{0, 1}));
  // Finish replaces the settings object, and the new one becomes the current selection.
  EXPECT_NE(&document->First(), before);
  EXPECT_EQ(document->Current(), &document->First());
  // Asked is empty because the new settings have no sample region, so no start question is put.
  EXPECT_TRUE(prompter.asked.empty());  // no region: no "Begin Simulation?"
  // Outside the wizard a page offers OK and Cancel.
  frame->Trigger(CmdMicroscope);
  // Shown outside the wizard, the microscope page is recorded as -1 - MicroscopePage.
  EXPECT_EQ(prompter.pagesShown.back(), -1 - MicroscopePage);
}

TEST_F(Desktop, DamagedOrMissingFilesLeaveAUsableDocument) {
  const fs::path folder = Scratch("damaged");
  std::ofstream(folder / "junk.quo") << "this is not a simulation file";
  // Text that is not a simulation file makes the reader report its own error. Afterwards the
  // current selection is back on the settings and no point is left running.
  document->OpenFile((folder / "junk.quo").string());
  ASSERT_FALSE(prompter.told.empty());
  EXPECT_EQ(prompter.told.back().caption, "File open error");  // the reader's own message
  EXPECT_EQ(document->Current(), &document->First());
  EXPECT_EQ(document->RunningPoint(), nullptr);

  prompter.told.clear();
  // A path that does not exist gives exactly one generic message, separate from the reader's
  // errors.
  document->OpenFile((folder / "missing.quo").string());
  ASSERT_EQ(prompter.told.size(), 1u);
  EXPECT_EQ(prompter.told[0].text, "File not found!");
  EXPECT_EQ(prompter.told[0].caption, "Error!");

  // A results file cut inside its point: the settings are read, the reader says what is missing.
  CopperSample(40);
  frame->Trigger(CmdRun);
  RunToEnd();
  prompter.saveAnswer = (folder / "whole.quo").string();
  frame->Trigger(CmdSaveAs);
  const std::string whole = Bytes(folder / "whole.quo");
  ASSERT_GT(whole.size(), 1000u);
  // Dropping the last 500 bytes of a saved results file leaves the settings whole but cuts into
  // the point's data. The size check above makes sure 500 bytes is less than the whole file.
  std::ofstream(folder / "cut.quo", std::ios::binary) << whole.substr(0, whole.size() - 500);
  prompter.told.clear();
  document->OpenFile((folder / "cut.quo").string());
  ASSERT_FALSE(prompter.told.empty());
  EXPECT_NE(prompter.told.back().text.find("damaged"), std::string::npos);
  // Only the settings were kept; the cut point was not added to the chain.
  EXPECT_EQ(document->ChainLength(), 1);
  // The document still runs and saves.
  frame->Trigger(CmdRun);
  RunToEnd();
  EXPECT_EQ(document->ChainLength(), 2);
}

TEST_F(Desktop, SaveAsWritesWhatIsReadBackEqual) {
  const fs::path folder = Scratch("save_as");
  prompter.saveAnswer = (folder / "settings.sim").string();
  // The document is still "Untitled", so Save asks for a path just as Save As does, offering the
  // settings filter.
  frame->Trigger(CmdSave);  // "Untitled": Save behaves as Save As
  EXPECT_EQ(prompter.saveFilters.back(), "Simulation Settings (*.sim)|*.sim|| .sim");
  EXPECT_TRUE(fs::exists(folder / "settings.sim"));
  // After the save, the window title shows the saved path after the program name.
  EXPECT_EQ(frame->windowTitle().toStdString(), "Quorel v2.51 " + prompter.saveAnswer);

  CopperSample(60);
  frame->Trigger(CmdRun);
  RunToEnd();
  prompter.saveAnswer = (folder / "run.quo").string();
  frame->Trigger(CmdSaveAs);
  EXPECT_EQ(prompter.saveFilters.back().substr(0, 31), "Simulation and Results (*.quo)|");
  // The results file is read back outside the GUI and saved again. Identical bytes show that
  // reading and writing agree on every field.
  DocumentCore reread;
  ASSERT_EQ(LoadDocumentFile(prompter.saveAnswer, reread), 0);
  EXPECT_EQ(reread.PointCount(), 1);
  ASSERT_TRUE(SaveDocumentFile(reread, (folder / "again.quo").string()));
  EXPECT_EQ(Bytes(folder / "run.quo"), Bytes(folder / "again.quo"));
}

TEST_F(Desktop, TreeSelectionChoosesTheDisplay) {
  CopperSample(60);
  // The flag is set before the run, so the results include what the tree's X-Ray Radial
  // Distribution branch lists.
  document->First().Distributions().dncrEnabled = 1;
  frame->Trigger(CmdRun);
  RunToEnd();
  CSectionView& tree = frame->Tree();
  const QString point = tree.topLevelItem(0)->text(0);
  // FindNode follows captions from the top-level point down: point, branch, element, line.
  QTreeWidgetItem* k = tree.FindNode({point, "X-Ray Radial Distribution", "Cu", "K"});
  ASSERT_NE(k, nullptr);
  tree.setCurrentItem(k);
  // Choosing a node stores a display code, and for element nodes the element's symbol, in the
  // settings. Code 60 belongs to the radial K line, matching the table in the energy-map test.
  EXPECT_EQ(document->First().selectedDisplay, 60);
  EXPECT_STREQ(document->First().selectedSymbol.data(), "Cu");
  // Selecting a node under a point also makes that point current; it is the chain's second entry,
  // after the settings.
  EXPECT_EQ(document->Current(), &*std::next(document->Core().chain.begin()));
  EXPECT_TRUE(frame->Pane(1).text().startsWith("Backscattering Coefficient: 0."));
  ASSERT_NE(frame->View().Display(), nullptr);
  EXPECT_TRUE(frame->Action(CmdAdjustScale)->isEnabled());

  tree.setCurrentItem(tree.FindNode({point, "X-Ray"}));
  EXPECT_EQ(document->First().selectedDisplay, 48);
  // Auto Adjust Scale is disabled for the X-Ray branch display, while Adjust Scale was enabled for
  // the single line.
  EXPECT_FALSE(frame->Action(CmdAutoAdjustScale)->isEnabled());

  // "Number of Collisions of BE" shows its graph.
  tree.setCurrentItem(tree.FindNode({point, "Distribution", "Number of Collisions of BE"}));
  EXPECT_NE(frame->View().Display(), nullptr);
  // A code without a display leaves the view empty, and Export Data then does nothing.
  document->First().selectedDisplay = 99;
  document->UpdateAllViews(ViewUpdate::RedrawDisplay);
  EXPECT_EQ(frame->View().Display(), nullptr);
  const std::size_t asked = prompter.saveFilters.size();
  frame->Trigger(CmdExportData);
  // With no display, Export Data does nothing, not even ask for a file name.
  EXPECT_EQ(prompter.saveFilters.size(), asked);
}

TEST_F(Desktop, PictureCommandsWriteBitmapsClipboardAndPrintedPages) {
  const fs::path folder = Scratch("pictures");
  // An odd width of 101 is chosen so each bitmap row needs padding.
  frame->View().resize(101, 60);
  QCoreApplication::processEvents();
  std::string error;
  ASSERT_TRUE(frame->View().ExportBitmap((folder / "view.bmp").string(), &error)) << error;
  const std::string bmp = Bytes(folder / "view.bmp");
  // The 54-byte header is followed by 60 rows. Each row holds 101 × 3 = 303 colour bytes, rounded
  // up to a multiple of four, which gives 304.
  ASSERT_EQ(bmp.size(), 54u + 304u * 60u);  // rows of 303 pixel bytes and one padding byte
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The frame's outline is black and the inside white: the bottom row's first pixel is black.
  EXPECT_EQ(bmp.substr(54, 3), std::string(3, '\0'));
  // Offset 54 + 304 skips the bottom row. Then 3 × 50 bytes reaches pixel 50 of the second row,
  // well inside the frame, where the picture is white.
  EXPECT_EQ(bmp.substr(54 + 304 + 3 * 50, 3), std::string(3, '\xff'));

  frame->Trigger(CmdCopyDisplay);
  const QImage copied = QApplication::clipboard()->image();
  // The clipboard image has the view's own size, the same as the exported bitmap.
  EXPECT_EQ(copied.size(), QSize(101, 60));

  // A picture that cannot be written says so.
  prompter.saveAnswer = (folder / "no such folder" / "view.bmp").string();
  frame->Trigger(CmdExportDisplay);
  ASSERT_FALSE(prompter.told.empty());
  EXPECT_EQ(prompter.told.back().text, "File not found!");

  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((folder / "page.pdf").string()));
  // Printing goes to a PDF file so the output can be checked without a printer; only the file's
  // magic header is compared.
  frame->View().PrintPage(printer);
  EXPECT_EQ(Bytes(folder / "page.pdf").substr(0, 5), "%PDF-");
}

TEST_F(Desktop, BatchRunsEachFileSavesItsResultsAndCloses) {
  const fs::path folder = Scratch("batch");
  // Two settings files are saved that differ only in start energy, 15 for a.sim and 10 for b.sim.
  CopperSample(30);
  prompter.saveAnswer = (folder / "a.sim").string();
  frame->Trigger(CmdSaveAs);
  document->First().startEnergy = 10.0;
  prompter.saveAnswer = (folder / "b.sim").string();
  frame->Trigger(CmdSaveAs);
  // The spy records each closeRequested the document emits. Starting a batch must not emit it at
  // once.
  QSignalSpy closed(document.get(), &CRozudorodDoc::closeRequested);
  document->StartBatch({(folder / "a.sim").string(), (folder / "missing.sim").string()});
  ASSERT_TRUE(closed.isEmpty());
  QElapsedTimer clock;
  clock.start();
  // Waits, for at most 60 seconds, until the batch's first message appears, which is when it
  // reaches the file it cannot read.
  while (prompter.told.empty() && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The first file ran and was saved; the batch stops, with a message, at a file it cannot read.
  EXPECT_TRUE(fs::exists(folder / "a.quo"));
  ASSERT_EQ(prompter.told.size(), 1u);
  EXPECT_NE(prompter.told[0].text.find("missing.sim"), std::string::npos);

  document->StartBatch({(folder / "a.sim").string(), (folder / "b.sim").string()});
  // A batch that gets through every file ends by asking to close. wait runs the event loop until
  // that signal arrives or 60 seconds pass.
  EXPECT_TRUE(closed.wait(60000));
  DocumentCore b;
  ASSERT_EQ(LoadDocumentFile((folder / "b.quo").string(), b), 0);
  // Status 'f' on the reloaded settings means the run was finished when it was saved.
  EXPECT_EQ(b.First().status, 'f');
  EXPECT_EQ(b.PointCount(), 1);
}

TEST_F(Desktop, ModelessDialogsAndDetectorAngles) {
  CopperSample(40);
  frame->Trigger(CmdRun);
  RunToEnd();
  frame->Trigger(CmdXRayDetectors);
  QDialog* dialog = document->XRayDetectorDialog();
  ASSERT_NE(dialog, nullptr);
  // A second trigger returns the same dialog object, which shows the dialog is kept and raised
  // rather than rebuilt.
  frame->Trigger(CmdXRayDetectors);  // brought to the front, not made again
  EXPECT_EQ(document->XRayDetectorDialog(), dialog);
  // The Cu K intensity from the first region's first element is kept for comparison after the
  // detector moves.
  const double before = document->Current()->regions.front()->elements.front()->emittedIntensity[0];
  document->ApplyDetectorAngles(10.0, 45.0);
  // The angles are written into both the settings and the shown point.
  for (Simulation* s : {&document->First(), document->Current()}) {
    EXPECT_EQ(s->takeOffAngle, 10.0);
    EXPECT_EQ(s->detectorAzimuth, 45.0f);
  }
  // A lower take-off angle means a longer path out of the sample: less emitted Cu K.
  EXPECT_LT(document->Current()->regions.front()->elements.front()->emittedIntensity[0], before);
  // The drawn detector: a press straight above the sample's centre sets the take-off angle to
  // 90 and the boxes follow; typed angles are limited.
  auto* detector = qobject_cast<CXrayDialog*>(dialog);
  ASSERT_NE(detector, nullptr);
  detector->resize(600, 400);
  detector->show();
  QCoreApplication::processEvents();
  const QSize area = detector->detectors->size();
  // The x position, a quarter of the drawing's width, is where the test takes the sample's centre
  // to be, and y = 20 is near the top edge.
  detector->detectors->PointAt(QPointF(area.width() / 4.0, 20));
  EXPECT_NEAR(detector->TakeOffAngle(), 90, 1e-3);
  EXPECT_EQ(detector->takeOff->text(), "90.0000");
  // Typed angles are clamped: -30 becomes 0 for the take-off angle and 250 becomes 180 for the
  // azimuth.
  detector->takeOff->setText("-30");
  EXPECT_EQ(detector->TakeOffAngle(), 0);
  detector->phi->setText("250");
  EXPECT_EQ(detector->Azimuth(), 180);
  dialog->close();
  // Closing leaves the deletion posted. Sending the deferred-delete events now deletes the dialog,
  // and only then does the document's pointer read as null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(document->XRayDetectorDialog(), nullptr);

  // The energy-by-position options: the plane spins stop at the grid's last plane and apply at
  // once, into the shown point and the settings.
  frame->Trigger(CmdEnergyDisplayOptions);
  auto* energy = qobject_cast<CDEpos_Dlg*>(document->EnergyOptionsDialog());
  ASSERT_NE(energy, nullptr);
  // The y-plane spin box stops at the last plane of the deposition grid, its division count minus
  // one.
  EXPECT_EQ(energy->yPlane->maximum(), document->Current()->deposDivisions[1] - 1);
  energy->yPlane->setValue(7);
  // The new value is applied at once, with no OK. Slot 5 of energyByPosition holds the y plane in
  // both the point and the settings.
  EXPECT_EQ(document->Current()->energyByPosition[5], 7);
  EXPECT_EQ(document->First().energyByPosition[5], 7);
  energy->close();
}

TEST_F(Desktop, SplashTakesTheKeyThatClosesIt) {
  QLineEdit edit;
  edit.show();
  edit.setFocus();
  CSplashWnd::EnableSplashScreen(true);
  // The fixture disabled the splash, so it is turned on again here for this one test.
  CSplashWnd::ShowSplashScreen(frame.get());
  ASSERT_NE(CSplashWnd::Current(), nullptr);
  // The splash takes the first key press: it closes, and the line edit receives nothing.
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_EQ(edit.text(), "");  // consumed
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.text(), "b");
  // The splash is turned off again so that later tests start without it.
  CSplashWnd::EnableSplashScreen(false);
}

TEST_F(Desktop, TrajectoryAndGraphDisplaysDrawCopyAndExport) {
  const fs::path folder = Scratch("displays");
  CopperSample(80);
  frame->Trigger(CmdRun);
  RunToEnd();
  CSectionView& tree = frame->Tree();
  const QString point = tree.topLevelItem(0)->text(0);
  // The top-level point node shows the trajectory display.
  tree.setCurrentItem(tree.topLevelItem(0));
  CDisplay* trajectories = frame->View().Display();
  ASSERT_NE(trajectories, nullptr);
  // Blue trajectories are drawn over the white picture.
  int blue = 0;
  const QImage& picture = trajectories->Picture();
  // Only every second pixel in each direction is sampled, about a quarter of the picture. More
  // than 50 pure-blue samples are required.
  for (int y = 0; y < picture.height(); y += 2) {
    for (int x = 0; x < picture.width(); x += 2) blue += picture.pixel(x, y) == qRgb(0, 0, 255);
  }
  EXPECT_GT(blue, 50);
  ASSERT_TRUE(frame->View().ExportDataTo((folder / "trajectories.dat").string()));
  // The trajectory export starts with a tab followed by a line of dashes.
  EXPECT_EQ(Bytes(folder / "trajectories.dat").substr(0, 11), "\t----------");

  tree.setCurrentItem(tree.FindNode({point, "Distribution", "Backscattered Energy"}));
  frame->Trigger(CmdCopyData);
  const QStringList lines = QApplication::clipboard()->text().split('\n');
  const Distribution& energy = *document->Current()->backscatteredEnergyHistogram;
  // split produces an empty last entry after the final line feed. So the count is one title, one
  // label line, one line per bin and that empty entry: BinCount + 3.
  ASSERT_EQ(lines.size(), energy.BinCount() + 3);  // title, labels, bins, the last line feed
  EXPECT_EQ(lines[0], "Backscattered Energy");
  EXPECT_EQ(lines[1].toStdString(), energy.xLabel + "\t" + energy.yLabel);
  EXPECT_TRUE(lines[2].startsWith("0.000000\t"));
  prompter.saveAnswer = (folder / "energy.dat").string();
  frame->Trigger(CmdExportData);
  std::ostringstream expected;
  // The expected file is produced by writing a copy of the point's histogram, and the exported
  // file must equal it byte for byte.
  Distribution copy = energy;
  copy.WriteText(expected);
  EXPECT_EQ(Bytes(folder / "energy.dat"), expected.str());

  // The collision counts show as a graph too, and the all-graphs grid builds.
  tree.setCurrentItem(tree.FindNode({point, "Distribution"}));
  EXPECT_NE(frame->View().Display(), nullptr);
}

/// The display the view shows, as the class it must be.
template <class Display>
Display* Shown(CMainFrame& frame) {
  // dynamic_cast yields null both when the view has no display and when it has one of another
  // class. So a non-null check tests presence and class together.
  return dynamic_cast<Display*>(frame.View().Display());
}

TEST_F(Desktop, EnergyMapAndXRayDisplaysFollowTheirNodesAndExportAsTheRunner) {
  const fs::path folder = Scratch("profiles");
  // Two layers, Cu and then Si, give both elements X-ray data for the branch and radial nodes
  // below.
  ASSERT_FALSE(BuildSample(document->First(), {{"Cu", "Cu", 0, 100}, {"Si", "Si", 0, 200}},
                           MultiLayer, true, 0)
                   .has_value());
  document->First().electronCount = 150;
  document->First().startEnergy = 15.0;
  frame->Trigger(CmdRun);
  RunToEnd();
  CSectionView& tree = frame->Tree();
  const QString point = tree.topLevelItem(0)->text(0);
  Simulation& shown = *document->Current();
  // Sets the save path, triggers Export Data for whatever node is selected, and returns the
  // written bytes. A file that was not written reads back as an empty string.
  const auto exported = [&](const char* name) {
    prompter.saveAnswer = (folder / name).string();
    frame->Trigger(CmdExportData);
    return Bytes(folder / name);
  };

  // The map: dark under the beam at the surface, white far from it; its export is the grid's.
  tree.setCurrentItem(tree.FindNode({point, "Energy by Position"}));
  auto* map = Shown<CDisplay_DEpos>(*frame);
  ASSERT_NE(map, nullptr);
  const QImage& picture = map->Picture();
  // The middle column at row 3, near the top surface under the beam, must be darker than mid-grey.
  EXPECT_LT(qGray(picture.pixel(picture.width() / 2, 3)), 128);
  std::ostringstream grid;
  WriteDepositionText(grid, shown);
  // The map exports exactly what WriteDepositionText writes for the shown point.
  EXPECT_EQ(exported("map.dat"), grid.str());
  frame->Trigger(CmdCopyData);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Energy Distribution\n"));
  map->SetZoom(2.0);
  EXPECT_EQ(map->Zoom(), 2.0);
  // Auto Adjust Scale returns the map's zoom from 2 to 1; the display is fetched again afterwards
  // in case it was rebuilt.
  frame->Trigger(CmdAutoAdjustScale);
  EXPECT_EQ(Shown<CDisplay_DEpos>(*frame)->Zoom(), 1.0);
  // Seen from above when the options say so.
  document->ApplyEnergyOptions({1, 1, 1, 1, 1, 0, 0}, false, 50, -1);
  EXPECT_NE(Shown<CDisplay_DEposXY>(*frame), nullptr);

  struct Case {
    QStringList path;
    int code;
  } cases[] = {
      {{point, "Energy by Position", "CL by Z"}, 18},
      {{point, "Energy by Position", "CL by R"}, 19},
      {{point, "X-Ray"}, 48},
      {{point, "X-Ray", "Cu"}, 49},
      {{point, "X-Ray", "Cu", "K"}, 50},
      {{point, "X-Ray Radial Distribution"}, 58},
      {{point, "X-Ray Radial Distribution", "Si"}, 59},
      {{point, "X-Ray Radial Distribution", "Si", "K"}, 60},
  };
  // Each node must set its display code in the settings and show a series display. The streamed
  // path or code names the failing case.
  for (const Case& c : cases) {
    QTreeWidgetItem* node = tree.FindNode(c.path);
    ASSERT_NE(node, nullptr) << c.path.join('/').toStdString();
    tree.setCurrentItem(node);
    EXPECT_EQ(document->First().selectedDisplay, c.code);
    EXPECT_NE(Shown<CDisplay_Series>(*frame), nullptr) << c.code;
  }

  // An element's three lines export as the runner's xray:SYMBOL; only the lines generated are
  // stacked, K and LIII (copper has no MV line).
  tree.setCurrentItem(tree.FindNode({point, "X-Ray", "Cu"}));
  auto* full = Shown<CDisplay_XRay_Full>(*frame);
  ASSERT_NE(full, nullptr);
  // Indices 0 and 1 are the K and LIII lines; there is no index 2 because copper generates no MV
  // line here.
  EXPECT_EQ(full->DrawnLines(), (std::vector<int>{0, 1}));
  std::ostringstream cu;
  // The last argument is false for the X-Ray branch and true for the radial branch; each export
  // must match WriteXRayText exactly.
  WriteXRayText(cu, shown, "Cu", false);
  EXPECT_EQ(exported("cu.dat"), cu.str());
  tree.setCurrentItem(tree.FindNode({point, "X-Ray Radial Distribution", "Si"}));
  std::ostringstream si;
  WriteXRayText(si, shown, "Si", true);
  EXPECT_EQ(exported("si.dat"), si.str());

  // One line: a confirmed scale is kept by the display and shared through the settings.
  tree.setCurrentItem(tree.FindNode({point, "X-Ray", "Cu", "K"}));
  auto* k = Shown<CDisplay_XRay>(*frame);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(exported("k.dat").starts_with("PRZ Layer K of Element Cu\nDepth (nm)\tIntensity"));
  ProfileScale scale = k->Scale();
  // A single line's default scale runs over every depth division of the point.
  EXPECT_EQ(scale.endIndex, shown.xrayDepthDivisions);
  scale.endIndex = 40;
  k->SetScale(scale);
  // Setting a scale on the display also stores it in the settings' xrayScale, so other displays
  // share it.
  EXPECT_EQ(document->First().xrayScale.endIndex, 40);
  // Moving the detector redraws the line with the new absorbed intensity.
  const double emitted = k->Profile().emittedTotal;
  // A 5-degree take-off angle lengthens the path out of the sample. The display is fetched again
  // and must show a lower emitted total.
  document->ApplyDetectorAngles(5.0, 0.0);
  ASSERT_NE(Shown<CDisplay_XRay>(*frame), nullptr);
  EXPECT_LT(Shown<CDisplay_XRay>(*frame)->Profile().emittedTotal, emitted);

  // Cathodoluminescence by depth without diffusion: two identical profiles, one exported.
  tree.setCurrentItem(tree.FindNode({point, "Energy by Position", "CL by Z"}));
  const std::string depth = exported("clz.dat");
  EXPECT_TRUE(depth.starts_with("Catholuminescence by Depth\nDepth (nm)\tCL Intensity (%)\n"));
  // Searching from position 1 finds no second title, so the export holds only one of the two
  // identical profiles.
  EXPECT_EQ(depth.find("Catholuminescence", 1), std::string::npos);
}

TEST_F(Desktop, LineScanDisplaysShowEachBeamPosition) {
  const fs::path folder = Scratch("scan");
  ASSERT_FALSE(BuildSample(document->First(), {{"Cu", "Cu", 0, 500}, {"Si", "Si", 0, 500}},
                           GrainBoundary, false, 1e9)
                   .has_value());
  Simulation& f = document->First();
  f.electronCount = 60;
  f.startEnergy = 10.0;
  f.lineScan = 1;
  f.scanFrom = -200;
  f.scanTo = 200;
  // From -200 to 200 in steps of 200, the beam stops at -200, 0 and 200, which is why Count is 3
  // and Origin is -200.
  f.scanStep = 200;
  frame->Trigger(CmdRun);
  RunToEnd();
  CSectionView& tree = frame->Tree();
  const QString energy = tree.topLevelItem(0)->text(0);
  tree.setCurrentItem(tree.FindNode({energy, "BE by Position"}));
  auto* be = Shown<CDisplay_BECoeff>(*frame);
  ASSERT_NE(be, nullptr);
  EXPECT_EQ(be->Count(), 3);
  EXPECT_EQ(be->Origin(), -200);
  prompter.saveAnswer = (folder / "be.dat").string();
  frame->Trigger(CmdExportData);
  std::ostringstream expected;
  WriteBeByPositionText(expected, *document->Current());
  EXPECT_EQ(Bytes(folder / "be.dat"), expected.str());
  // The line for the last beam position starts with "200" followed by a tab.
  EXPECT_NE(expected.str().find("\n200\t"), std::string::npos);  // the last beam position

  tree.setCurrentItem(tree.FindNode({energy, "XRay Intensity", "Cu"}));
  ASSERT_NE(Shown<CDisplay_XRay_Intensity>(*frame), nullptr);
  frame->Trigger(CmdCopyData);
  // The copied text is a title, then a header with one column per line (K, LIII and MV), then rows
  // that start at the first beam position, -200.
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
      "Intensity by positon of Cu\nPosition(nm)\tK\tLIII\tMV\n-200.000000\t"));
}

namespace {

/// Clicks a row's name as a user would.
void ClickRow(QTableWidget& list, int row) {
  // visualItemRect gives the cell's rectangle in viewport coordinates, so the click is sent to the
  // viewport at the centre of the row's name cell.
  const QRect cell = list.visualItemRect(list.item(row, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

/// Types a formula into a composition editor and closes it with Done.
void Compose(Region& region, const Simulation& simulation, Prompter& prompter,
             const QString& formula, const QString& name = "") {
  Element_Composition_Dlg dialog(region, simulation, prompter);
  // The library path is a file no test writes, so a composition is never looked up from one left
  // by another test.
  dialog.library = fs::temp_directory_path() / "quorel_widgets_no_library.txt";
  // Keys are typed one by one so the editor's per-keystroke handling runs just as it does for a
  // user. A name is typed only when one is given.
  if (!name.isEmpty()) QTest::keyClicks(&dialog.NameBox(), name);
  dialog.FormulaBox().clear();
  QTest::keyClicks(&dialog.FormulaBox(), formula);
  // accept is the Done button; it writes the typed composition into the region.
  dialog.accept();
}

}  // namespace

TEST_F(Desktop, SampleEditorBuildsReordersAndSavesASample) {
  const fs::path folder = Scratch("sample_editor");
  Simulation& first = document->First();
  {
    Layer_dlg dialog(first, prompter, nullptr);
    const QStringList formulas = {"SiO2", "Al2O3", "CaCO3"};
    int next = 0;
    // The hook replaces the interactive composition editor. Each call takes the next formula, so
    // rows 0, 1 and 2 get SiO2, Al2O3 and CaCO3 in that order.
    dialog.editComposition = [&](Region& region) {
      Compose(region, first, prompter, formulas[next++]);
    };
    for (int i = 0; i < 3; ++i) dialog.AddLayer();
    for (int row = 0; row < 3; ++row) dialog.EditComposition(row);
    // Thicknesses typed in place; a negative one is refused and the row keeps its value.
    dialog.List().item(0, 1)->setText("25 nm");
    dialog.List().item(1, 1)->setText("-5");
    EXPECT_EQ(prompter.told.back().caption, "Layer Thickness");
    // The refused value is replaced by the row's earlier 10.00 nm, and a "Layer Thickness" notice
    // is shown.
    EXPECT_EQ(dialog.List().item(1, 1)->text(), "10.00 nm");
    // Marking the last layer as the substrate changes its thickness cell to "Substrate".
    dialog.SubstrateBox().click();
    EXPECT_EQ(dialog.List().item(2, 1)->text(), "Substrate");
    // Cut the first layer (Ctrl+X) and paste it after the second (Ctrl+V).
    dialog.show();
    // Keyboard shortcuts only reach the table when its window is active and it has focus.
    QApplication::setActiveWindow(&dialog);
    dialog.List().setFocus();
    ClickRow(dialog.List(), 0);
    QTest::keyClick(&dialog.List(), Qt::Key_X, Qt::ControlModifier);
    // After the cut, row 0 holds Al2O3. Pasting while it is selected puts SiO2 after it, so the
    // first two rows are now swapped.
    ClickRow(dialog.List(), 0);
    QTest::keyClick(&dialog.List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog.List().item(0, 0)->text(), "Al2O3");
    EXPECT_EQ(dialog.List().item(1, 0)->text(), "SiO2");
    // Grain boundary and back: the thickness box follows the kind.
    dialog.GrainBoundaryButton().click();
    EXPECT_TRUE(dialog.GrainThicknessBox().isEnabled());
    dialog.MultiLayerButton().click();
    EXPECT_FALSE(dialog.GrainThicknessBox().isEnabled());
    // Back in multilayer mode the grain thickness box is disabled but keeps its "1000000000" text.
    EXPECT_EQ(dialog.GrainThicknessBox().text(), "1000000000");
    prompter.saveAnswer = (folder / "three.sam").string();
    dialog.SaveSampleAs();
    ASSERT_TRUE(fs::exists(folder / "three.sam"));
    dialog.accept();  // Done
  }
  ASSERT_EQ(first.regions.size(), 3u);
  EXPECT_EQ(first.regions.front()->name, "Al2O3");
  // Al2O3's 10.0 is the thickness left from its row, since only row 0's 25 nm was changed and that
  // row moved down.
  EXPECT_EQ(first.regions.front()->upperBound, 10.0);
  EXPECT_EQ(first.regions.back()->upperBound, SUBSTRATE_EXTENT);
  EXPECT_EQ(first.regions.back()->status, 1);
  const Element_Info& calcium = *first.regions.back()->elements.front();
  EXPECT_STREQ(calcium.symbol.data(), "Ca");
  // CaCO3 has 1 + 1 + 3 = 5 atoms, so calcium's atomic fraction is 1/5 = 0.2.
  EXPECT_NEAR(calcium.atomicFraction, 0.2, 1e-12);

  // The sample file opens in another document's editor with the same layers; a damaged one
  // changes nothing.
  Simulation other;
  // A separate Simulation shows that the sample file carries the layers by itself.
  Layer_dlg reopened(other, prompter, nullptr);
  prompter.openAnswer = (folder / "three.sam").string();
  reopened.OpenSample();
  ASSERT_EQ(reopened.List().rowCount(), 3);
  EXPECT_EQ(reopened.List().item(2, 0)->text(), "CaCO3");
  std::ofstream(folder / "bad.sam") << "not a sample";
  prompter.openAnswer = (folder / "bad.sam").string();
  // A file that is not a sample gives an "Error!" message, and the three rows already loaded stay.
  reopened.OpenSample();
  EXPECT_EQ(prompter.told.back().caption, "Error!");
  EXPECT_EQ(reopened.List().rowCount(), 3);
  // Delete removes the selected layer.
  reopened.show();
  QApplication::setActiveWindow(&reopened);
  reopened.List().setFocus();
  // The middle row is selected with a click, and Delete removes only that row.
  ClickRow(reopened.List(), 1);
  QTest::keyClick(&reopened.List(), Qt::Key_Delete);
  EXPECT_EQ(reopened.List().rowCount(), 2);
}

TEST_F(Desktop, CompositionEditorFindsWhatItAddedToTheLibrary) {
  const fs::path library = Scratch("library") / "UserLayers.txt";
  Simulation& first = document->First();
  Region region;
  {
    Element_Composition_Dlg dialog(region, first, prompter);
    dialog.library = library;
    QTest::keyClicks(&dialog.NameBox(), "Corundum");
    QTest::keyClicks(&dialog.FormulaBox(), "Al2O3");
    // Al2O3 produces two rows, one for Al and one for O.
    EXPECT_EQ(dialog.List().rowCount(), 2);
    dialog.AddToLibraryButton().click();
    EXPECT_TRUE(prompter.told.empty());
    // Adding the same composition a second time is refused with a message; the first time shows
    // none.
    dialog.AddToLibraryButton().click();
    EXPECT_EQ(prompter.told.back().text, "Composition Already Exists.");
    // The box accepts at most 50 of the 60 typed characters.
    QTest::keyClicks(&dialog.FormulaBox(), std::string(60, 'C').c_str());
    EXPECT_LE(dialog.FormulaBox().text().size(), 50);
  }
  Region found;
  Element_Composition_Dlg lookup(found, first, prompter);
  lookup.library = library;
  // Typing a known name looks it up in the library and fills in the formula and elements.
  QTest::keyClicks(&lookup.NameBox(), "Corundum");
  // The list was empty, so it is replaced without a question.
  EXPECT_TRUE(prompter.asked.empty());  // an empty list is replaced at once
  EXPECT_EQ(lookup.FormulaBox().text(), "Al2O3");
  ASSERT_EQ(lookup.List().rowCount(), 2);
  // With elements present, the editor asks first.
  lookup.NameBox().clear();
  // The list now has elements, so the lookup asks first. The prompter's default false answer
  // declines.
  QTest::keyClicks(&lookup.NameBox(), "Corundum");
  EXPECT_EQ(prompter.asked.size(), 1u);
  // An unknown element is refused at Done.
  lookup.FormulaBox().clear();
  QTest::keyClicks(&lookup.FormulaBox(), "Xx");
  prompter.told.clear();
  // Done with an unknown symbol shows exactly one "Composition Error!" message and leaves the
  // dialog not accepted.
  lookup.accept();
  ASSERT_EQ(prompter.told.size(), 1u);
  EXPECT_EQ(prompter.told[0].caption, "Composition Error!");
  EXPECT_TRUE(lookup.isVisible() || lookup.result() != QDialog::Accepted);
}

TEST_F(Desktop, SettingsDialogsCheckCorrectAndRememberTheirValues) {
  // The last-used files live in the current folder: a scratch one for this test.
  const fs::path folder = Scratch("settings_dialogs");
  const QString before = QDir::currentPath();
  // The dialogs keep their last confirmed values in files in the current folder, so the folder is
  // switched to this test's scratch folder and restored at the end.
  QDir::setCurrent(QString::fromStdString(folder.string()));
  Simulation& first = document->First();
  {
    Micro_Dlg dialog(first, prompter, nullptr);
    dialog.start->setText("5");
    // Choosing multiple energies enables the end-energy box.
    dialog.multiple->click();
    EXPECT_TRUE(dialog.end->isEnabled());
    dialog.end->setText("2");
    dialog.electrons->setText("24");
    // 24 is below the allowed electron count, so Confirm fails with a range message and nothing is
    // stored.
    EXPECT_FALSE(dialog.Confirm());
    EXPECT_EQ(prompter.told.back().text, "Enter an integer between 25 and 1000000000.");
    dialog.electrons->setText("500");
    dialog.lineScan->setChecked(true);
    dialog.conserve->setChecked(false);
    // Clearing the line scan checks the conserve box again, even though it had been unchecked.
    dialog.lineScan->click();  // cleared: the conserve box is checked again
    EXPECT_TRUE(dialog.conserve->isChecked());
    dialog.scanStep->setText("0");
    ASSERT_TRUE(dialog.Confirm());
  }
  EXPECT_EQ(first.startEnergy, 5.0);
  // The end energy of 2 is below the start energy of 5, so it is raised to 5.
  EXPECT_EQ(first.endEnergy, 5.0);  // not below the start
  // A scan step of 0 is accepted but stored as 100.
  EXPECT_EQ(first.scanStep, 100.0);
  EXPECT_EQ(first.electronCount, 500);
  {
    Options_Dlg dialog(first, prompter, nullptr);
    dialog.displayed->setText("500");
    dialog.minimumEnergy->setText("0");
    EXPECT_FALSE(dialog.Confirm());
    // A minimum energy of 0 is outside 0.0001 to 100000 and is refused.
    EXPECT_EQ(prompter.told.back().text, "Enter a number between 0.0001 and 100000.");
    dialog.minimumEnergy->setText("0.1");
    ASSERT_TRUE(dialog.Confirm());
  }
  // Another document's options dialog shows the values last confirmed.
  Simulation other;
  {
    Options_Dlg dialog(other, prompter, nullptr);
    // A new Simulation's dialog starts from the values last confirmed, read from the current
    // folder, not from the Simulation itself.
    EXPECT_EQ(dialog.displayed->text(), "500");
    dialog.reject();  // Cancel copies nothing back
  }
  // Cancel leaves the other Simulation at its own 200 trajectories.
  EXPECT_EQ(other.displayedTrajectories, 200);
  {
    Physic_Model_Select_Dlg dialog(first, prompter, nullptr);
    // Button ids inside each group are the model numbers stored on Confirm.
    dialog.groups[0]->button(3)->click();
    dialog.groups[1]->button(3)->click();
    ASSERT_TRUE(dialog.Confirm());
  }
  EXPECT_EQ(first.totalCrossSectionModel, 3);
  EXPECT_EQ(first.partialCrossSectionModel, 3);
  {
    Distribution_Dlg dialog(first, prompter, nullptr);
    // Range model 3, Fixed, enables every row's minimum and maximum.
    dialog.rangeModel->button(3)->click();  // Fixed: every limit box
    for (const auto& row : dialog.rows)
      EXPECT_TRUE(row.minimum->isEnabled() && row.maximum->isEnabled());
    dialog.rows[1].logarithmic->click();
    // Range model 0, Simulated, leaves only the logarithmic row's minimum editable.
    dialog.rangeModel->button(0)->click();  // Simulated: only the logarithmic row's minimum
    EXPECT_TRUE(dialog.rows[1].minimum->isEnabled());
    EXPECT_FALSE(dialog.rows[0].minimum->isEnabled());
    EXPECT_FALSE(dialog.rows[1].maximum->isEnabled());
    prompter.told.clear();
    dialog.rows[1].minimum->setText("0");
    // On a logarithmic row, a minimum of 0 gives one "Invalid entry" message and is corrected to
    // 1.
    dialog.VerifyRow(1);
    ASSERT_EQ(prompter.told.size(), 1u);
    EXPECT_EQ(prompter.told[0].caption, "Invalid entry");
    EXPECT_EQ(dialog.rows[1].minimum->text(), "1");
    // A limit shown as "auto" is stored as UNSET_LIMIT.
    EXPECT_EQ(dialog.rows[0].maximum->text(), "auto");
    ASSERT_TRUE(dialog.Confirm());
  }
  EXPECT_EQ(first.distributionSettings[1].userMinimum, 1.0);
  EXPECT_EQ(first.distributionSettings[0].userMaximum, UNSET_LIMIT);
  // A preset that cannot be opened says so and changes nothing.
  {
    Micro_Dlg dialog(first, prompter, nullptr);
    prompter.openAnswer = (folder / "none.mset").string();
    // A preset file that does not exist gives "Impossible to open file" and leaves the dialog's
    // values alone.
    dialog.LoadSettings();
    EXPECT_EQ(prompter.told.back().text, "Impossible to open file");
    prompter.saveAnswer = (folder / "beam.mset").string();
    dialog.SaveSettings();
    EXPECT_TRUE(fs::exists(folder / "beam.mset"));
  }
  QDir::setCurrent(before);
}

TEST_F(Desktop, WizardPagesAreTheSettingsDialogs) {
  const fs::path folder = Scratch("wizard_pages");
  const QString before = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder.string()));
  Simulation simulation;
  WizardNavigator wizard;
  // One Next step moves the navigator from the first page to the microscope page.
  wizard.After(WizardNext);  // the microscope page
  Micro_Dlg page(simulation, prompter, &wizard);
  QStringList buttons;
  // In the wizard, the page offers Previous and Next in place of OK.
  for (auto* button : page.findChildren<QPushButton*>()) buttons << button->text();
  EXPECT_TRUE(buttons.contains("<-- Previous"));
  EXPECT_TRUE(buttons.contains("Next -->"));
  EXPECT_FALSE(buttons.contains("OK"));
  page.start->setText("12");
  // Confirming with Previous still stores the values typed so far and records the step taken.
  ASSERT_TRUE(page.Confirm(WizardPrevious));
  EXPECT_EQ(page.Step(), WizardPrevious);
  EXPECT_EQ(simulation.startEnergy, 12.0);  // the values entered so far are kept
  QDir::setCurrent(before);
}

TEST_F(Desktop, DisplayDialogsWriteBackOnlyOnOk) {
  DisplayOptions options;
  {
    Display_Option_Dlg dialog(options);
    // The dialog shows resolution as 100 - 10 × value, so 0.6 pixels reads as 94.
    EXPECT_EQ(dialog.resolution->text(), "94");  // 0.6 px shown as 100 − 10 × 0.6
    dialog.resolution->setText("100");
    dialog.coloration->button(2)->click();
    dialog.accept();
  }
  // Going the other way, a typed 100 is stored as (100 - 100) / 10 = 0.
  EXPECT_EQ(options.trajectoryResolution, 0.0);
  EXPECT_EQ(options.trajectoryColoration, 2);
  OptionsGraph graph;
  {
    CGraphOptionsDlg dialog(graph);
    dialog.type->button(3)->click();
    // Cancel discards the dialog's copy, so the graph keeps its default BarGraph.
    dialog.reject();  // Cancel discards the copy
  }
  EXPECT_EQ(graph.graphType, BarGraph);
  {
    CGraphOptionsDlg dialog(graph);
    dialog.type->button(0)->click();
    dialog.tabsX->setText("4");
    dialog.accept();
  }
  EXPECT_EQ(graph.graphType, ContinuousLine);
  EXPECT_EQ(graph.tabsX, 4);
  // The look of graphs saved as the user's defaults and loaded again in another dialog.
  const fs::path defaults = Scratch("graph_defaults") / "Graph_Settings_Defaults.dat";
  {
    CGraphOptionsDlg dialog(graph);
    dialog.defaultsFile = defaults.string();
    dialog.type->button(PointsGraph)->click();
    // SaveDefaults and LoadDefaults return a value only on failure.
    EXPECT_FALSE(dialog.SaveDefaults().has_value());
    dialog.reject();
  }
  {
    CGraphOptionsDlg dialog(graph);
    dialog.defaultsFile = defaults.string();
    EXPECT_FALSE(dialog.LoadDefaults().has_value());
    // The second dialog was built from a graph set to ContinuousLine, so PointsGraph being checked
    // shows the defaults were loaded.
    EXPECT_TRUE(dialog.type->button(PointsGraph)->isChecked());
    EXPECT_EQ(dialog.tabsX->text(), "4");
    dialog.defaultsFile = (defaults.parent_path() / "none.dat").string();
    // A missing defaults file returns an error and leaves the loaded choice in place.
    EXPECT_TRUE(dialog.LoadDefaults().has_value());
    EXPECT_TRUE(dialog.type->button(PointsGraph)->isChecked());  // nothing changed
  }
  // 50 bins covering the values 0 to 49.
  Distribution histogram(50, 0, 49, false, "T", "x", "y");
  {
    CSetScalDlg dialog(graph, histogram);
    dialog.endBin->setText("10");
    // Leaving the end-bin box updates the maximum value box to that bin's value.
    dialog.Left(dialog.endBin);
    EXPECT_EQ(dialog.xMaximum->text().toDouble(), histogram.ValueOfBin(10));
    dialog.accept();
  }
  EXPECT_EQ(graph.endBin, 10);
  Zoom_dlg zoom(1.0);
  zoom.zoomBox->setText("0");
  // Zero is refused: the dialog stays, keeps 1.0 and shows the reason in its "problem" label.
  zoom.accept();  // not a zoom: the dialog says so, stays and keeps its value
  EXPECT_EQ(zoom.zoom, 1.0);
  EXPECT_EQ(zoom.findChild<QLabel*>("problem")->text(), "Enter a number above 0.");
  zoom.zoomBox->setText("2.5");
  zoom.accept();
  EXPECT_EQ(zoom.zoom, 2.5);
  COldSetScalDlg series({0, 1000, 0, 1, 0, 500}, 1000.0, 500);
  series.endIndex->setText("250");
  series.Left(series.endIndex);
  // The expected 500 is half of 1000.0, which matches index 250 of 500.
  EXPECT_EQ(series.xMaximum->text(), "500");
  Scale_Dlg scale(800, 400, 400, 200);
  // keyClicks adds to the existing text, so 800 becomes 8000. The z box keeps the 800 : 400 ratio:
  // 8000 × 400 / 800 = 4000.
  QTest::keyClicks(scale.xAxis, "0");  // 8000 nm across
  EXPECT_EQ(scale.zAxis->text(), "4000");
}

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is constructed. An explicitly set platform is
  // left as it is.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The widgets need an application object, so it is created before any test runs.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
