#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QTimer>

#include <array>
#include <memory>

#include "windows/DocumentRules.h"

class CRozudorodDoc;
class CRozudorodView;
class CSectionView;
class CSplashWnd;
class Prompter;
class QAction;
class QSplitter;
class QToolBar;

// The main window: menus, the toolbar, the status bar's six panes, and a splitter with the
// section tree on the left and the main view on the right. Commands go to the document.
class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  /// Builds the frame around `document`; `splash` (may be null) is shown over it.
  CMainFrame(CRozudorodDoc& document, Prompter& prompter);
  ~CMainFrame() override;

  CRozudorodView& View() { return *view_; }
  CSectionView& Tree() { return *tree_; }
  QToolBar& ToolBar() { return *toolbar_; }
  QAction* Action(int command) const { return actions_.value(command, nullptr); }
  /// Status-bar pane 0–5.
  QLabel& Pane(int pane) { return *panes_[static_cast<std::size_t>(pane)]; }
  QSplitter& Splitter() { return *splitter_; }
  const ResizeTracker& Resizing() const { return resizing_; }

  /// Runs a command as its menu item or button would.
  void Trigger(int command);
  /// Ends an interactive resize now (the frame otherwise ends it after a moment of quiet).
  void EndSizing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QAction* MakeAction(int command);
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void UpdateCommandStates();

  CRozudorodDoc& document_;
  Prompter& prompter_;
  QMap<int, QAction*> actions_;
  QToolBar* toolbar_ = nullptr;
  QSplitter* splitter_ = nullptr;
  CSectionView* tree_ = nullptr;
  CRozudorodView* view_ = nullptr;
  std::array<QLabel*, 6> panes_{};
  ResizeTracker resizing_;
  QTimer sizingEnd_;
  bool splitterPlaced_ = false;
};

/// The picture of a toolbar button.
QIcon CommandIcon(int command);
