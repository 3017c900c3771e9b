/*
 * Builds the main window: one QAction per command, shared by the menus and the toolbar, a status
 * bar of panes, and a splitter holding the section tree and the display view. Every action goes
 * through Trigger, which handles About, Exit and the toolbar toggle itself and passes the rest to
 * the document. The document answers through signals for tree updates, status texts, the title,
 * the scale commands and closing. Resizing is debounced by a single-shot timer that each sizing
 * report restarts.
 */
#include "windows/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "boost_logging/Logging.h"
#include "display/CSectionView.h"
#include "simulation/record/simul.h"
#include "windows/BuildInfo.h"
#include "windows/CAboutDlg.h"
#include "windows/CRozudorodDoc.h"
#include "windows/CRozudorodView.h"

namespace {

/// Shortcuts beside the menu's own (Ctrl+N, Ctrl+O, Ctrl+S).
QKeySequence ShortcutOf(int command) {
  // Commands not listed get an empty sequence, which MakeAction treats as no shortcut.
  switch (command) {
    case CmdPrint:
      return QKeySequence::Print;
    case CmdCopyDisplay:
      return QKeySequence::Copy;
    case CmdRun:
      return QKeySequence(Qt::Key_F5);
    case CmdPause:
      return QKeySequence(Qt::Key_F6);
    case CmdStop:
      return QKeySequence(Qt::SHIFT | Qt::Key_F5);
    case CmdAutoAdjustScale:
      return QKeySequence(Qt::CTRL | Qt::Key_R);
    case CmdExit:
      return QKeySequence::Quit;
    default:
      return QKeySequence();
  }
}

}  // namespace

CMainFrame::CMainFrame(CRozudorodDoc& document, Prompter& prompter)
    : document_(document), prompter_(prompter) {
  resizing_ = ResizeTracker();
  setWindowTitle(kProgramTitle);
  setWindowIcon(QIcon(CommandIcon(0)));
  // Actions must exist before BuildMenus and BuildToolBar, which look them up by command id.
  for (const CommandInfo& command : Commands()) MakeAction(command.id);
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();

  splitter_ = new QSplitter(Qt::Horizontal, this);
  tree_ = new CSectionView(document_, splitter_);
  view_ = new CRozudorodView(document_, prompter_, splitter_);
  splitter_->addWidget(tree_);
  splitter_->addWidget(view_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setChildrenCollapsible(false);
  setCentralWidget(splitter_);
  resize(1024, 720);

  view_->resizeTracker = &resizing_;
  sizingEnd_.setSingleShot(true);
  sizingEnd_.setInterval(250);
  connect(&sizingEnd_, &QTimer::timeout, this, &CMainFrame::EndSizing);
  // The first report opens a sizing round; every report restarts the 250 ms timer, so EndSizing
  // runs 250 ms after the last one.
  view_->sizingStarted = [this] {
    if (!resizing_.sizingInProgress) resizing_.Begin();
    sizingEnd_.start();
  };

  connect(&document_, &CRozudorodDoc::viewsUpdated, tree_,
          [this](unsigned hints) { tree_->OnUpdate(static_cast<ViewUpdate>(hints)); });
  connect(&document_, &CRozudorodDoc::statusText, this, [this](int pane, const QString& text) {
    // Pane indices outside 0–5 are dropped; a text for pane 5 also refreshes the Pause command's
    // state.
    if (pane >= 0 && pane < 6) Pane(pane).setText(text);
    if (pane == 5) UpdateCommandStates();
  });
  connect(&document_, &CRozudorodDoc::titleChanged, this,
          [this](const QString& title) { setWindowTitle(title); });
  connect(&document_, &CRozudorodDoc::scaleCommandsEnabled, this, [this](bool enabled) {
    Action(CmdAdjustScale)->setEnabled(enabled);
    Action(CmdAutoAdjustScale)->setEnabled(enabled);
  });
  // Queued, so the window closes only after the code that emitted the request has returned.
  connect(&document_, &CRozudorodDoc::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
  // The first picture: the trajectories of the (empty) first point, and the tree.
  document_.UpdateAllViews(ViewUpdate::RebuildTree | ViewUpdate::RedrawDisplay);
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(int command) {
  const CommandInfo& info = CommandOf(command);
  const QString text = QString::fromUtf8(info.menuText);
  // menuText holds the label, optionally followed by a tab and shortcut text; a shortcut written
  // there wins over ShortcutOf.
  auto* action = new QAction(text.section('\t', 0, 0), this);
  const QString shortcut = text.section('\t', 1, 1);
  if (!shortcut.isEmpty())
    action->setShortcut(QKeySequence(shortcut));
  else if (!ShortcutOf(command).isEmpty())
    action->setShortcut(ShortcutOf(command));
  action->setToolTip(info.tip);
  action->setStatusTip(info.statusText);
  action->setIcon(CommandIcon(command));
  action->setIconVisibleInMenu(false);
  connect(action, &QAction::triggered, this, [this, command] { Trigger(command); });
  actions_.insert(command, action);
  return action;
}

void CMainFrame::Trigger(int command) {
  switch (command) {
    case CmdAbout: {
      // exec blocks until the dialog is dismissed; the dialog is destroyed when this block ends.
      CAboutDlg about(this);
      about.exec();
      break;
    }
    case CmdExit:
      close();
      break;
    case CmdToolbar:
      toolbar_->setVisible(!toolbar_->isVisible());
      break;
    default:
      document_.OnCommand(command);
      break;
  }
  // Runs after every command, so Pause's enabled state follows the document's running state.
  UpdateCommandStates();
}

void CMainFrame::BuildMenus() {
  const auto add = [this](QMenu* menu, std::initializer_list<int> commands) {
    for (int command : commands) {
      // A 0 in a command list stands for a separator.
      if (command == 0)
        menu->addSeparator();
      else
        menu->addAction(Action(command));
    }
  };
  add(menuBar()->addMenu("&File"), {CmdNew, CmdOpen, CmdSave, CmdSaveAs, 0, CmdBatchFiles,
                                    CmdBatchFolders, 0, CmdPrint, CmdPrintPreview, 0, CmdExit});
  add(menuBar()->addMenu("&Edit"),
      {CmdCopyDisplay, CmdCopyData, 0, CmdExportDisplay, CmdExportData});
  QMenu* viewMenu = menuBar()->addMenu("&View");
  // Checked from the start because the toolbar starts visible; visibilityChanged keeps the two in
  // step afterwards.
  Action(CmdToolbar)->setCheckable(true);
  Action(CmdToolbar)->setChecked(true);
  add(viewMenu, {CmdToolbar, 0, CmdAutoAdjustScale, CmdAdjustScale, 0, CmdDisplayOptions,
                 CmdDistributionDisplayOptions, CmdEnergyDisplayOptions});
  add(menuBar()->addMenu("&Settings"), {CmdModifySample, CmdMicroscope, CmdDistributions,
                                        CmdRuntimeOptions, CmdPhysicalModels, 0, CmdXRayDetectors});
  add(menuBar()->addMenu("Si&mulation"), {CmdRun, CmdPause, CmdStop});
  add(menuBar()->addMenu("&Help"), {CmdWebPage, CmdTutorial, 0, CmdAbout});
}

void CMainFrame::BuildToolBar() {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName("Toolbar");
  toolbar_->setMovable(true);
  toolbar_->setIconSize(QSize(24, 24));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (int command : ToolbarCommands()) {
    if (command == 0)
      toolbar_->addSeparator();
    else
      toolbar_->addAction(Action(command));
  }
  connect(toolbar_, &QToolBar::visibilityChanged, this,
          [this](bool visible) { Action(CmdToolbar)->setChecked(visible); });
}

void CMainFrame::BuildStatusBar() {
  static constexpr const char* kInitial[] = {
      "Ready",
      "Backscattering Coefficient 0.000000 ",
      "Elapsed Time: 00:00:00",
      "Time Remaining: 00:00:00",
      "Progress:     0.0%",
      "                        ",
  };
  // kInitial is indexed by pane, so it needs one entry for each element of panes_.
  for (std::size_t pane = 0; pane < panes_.size(); ++pane) {
    panes_[pane] = new QLabel(kInitial[pane], this);
    if (pane == 0) {
      statusBar()->addWidget(panes_[pane], 1);
    } else {
      panes_[pane]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      // Wide enough for the expected text plus 12 pixels; pane 1 is measured with a colon its
      // initial text lacks.
      panes_[pane]->setMinimumWidth(
          panes_[pane]->fontMetrics().horizontalAdvance(
              pane == 1 ? "Backscattering Coefficient: 0.000000 " : kInitial[pane]) +
          12);
      statusBar()->addPermanentWidget(panes_[pane]);
    }
  }
}

void CMainFrame::UpdateCommandStates() {
  Action(CmdPause)->setEnabled(document_.Running());
}

void CMainFrame::EndSizing() {
  sizingEnd_.stop();
  // When End hands back a view whose rescale waited for sizing to finish, that view rescales now.
  if (auto* pending = static_cast<CRozudorodView*>(resizing_.End())) pending->Rescale();
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The splitter's width is known only once the window is shown; doing this once keeps the user's
  // sizes on later shows. For example, width 1000 gives 250 and 750.
  if (!splitterPlaced_) {
    // The section tree takes a quarter of the client width.
    splitterPlaced_ = true;
    const int width = splitter_->width();
    splitter_->setSizes({width / 4, width - width / 4});
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The close is never refused here; the view's timer is stopped first.
  view_->StopTimer();
  { QUOREL_LOG(info) << "Main window closed"; }
  event->accept();
}
