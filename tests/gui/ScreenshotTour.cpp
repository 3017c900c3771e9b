// Starts the desktop application as a user would (the same start-up, with the file named on the
// command line), walks it through its main states and writes a PNG of the screen at each: the
// splash, the main frame, sections chosen in the tree, a run in progress, the About box and the
// first page of the set-up wizard. Run under a virtual display (scripts/screenshots).
// Then the energy map and the X-ray and CL profiles of a film (FILM.quo) and the profiles of a
// line scan (SCAN.quo).
//   rozudorod-tour OUTPUT_FOLDER FILE.quo FILM.quo SCAN.quo
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/Layer_dlg.h"
#include "display/CSectionView.h"
#include "display/OptionsGraph.h"
#include "display/TrajectoryGeometry.h"
#include "simulation/record/simul.h"
#include "windows/CMainFrame.h"
#include "windows/CRozudorodApp.h"
#include "windows/CRozudorodDoc.h"
#include "windows/CSplashWnd.h"
#include "windows/DocumentRules.h"

namespace {

QString outputFolder;
int failures = 0;

void Shot(const QString& name) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QString path = QDir(outputFolder).filePath(name + ".png");
  if (screen == nullptr || !screen->grabWindow(0).save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    ++failures;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

/// Selects the tree node at `path`; false (and a note) when the tree has no such node.
bool Select(CMainFrame& frame, const QStringList& path) {
  QTreeWidgetItem* item = frame.Tree().FindNode(path);
  if (item == nullptr) {
    std::fprintf(stderr, "no tree node %s\n", qPrintable(path.join(" / ")));
    ++failures;
    return false;
  }
  frame.Tree().setCurrentItem(item);
  return true;
}

/// Closes the modal dialog on top (the About box, a settings page) after its picture is taken.
void ShootAndClose(const QString& name, const QString& button) {
  QTimer::singleShot(600, [name, button] {
    Shot(name);
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      for (auto* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == button) {
          candidate->click();
          return;
        }
      }
      dialog->reject();
    }
  });
}

/// Opens a results file in the running application and unfolds its tree.
void Open(CRozudorodDoc& document, CMainFrame& frame, const std::string& path) {
  document.OpenFile(path);
  frame.Tree().expandAll();
}

/// The text of the tree's first top node (a point, or a line scan's energy).
QString TopNode(CMainFrame& frame) {
  QTreeWidgetItem* top = frame.Tree().topLevelItem(0);
  return top != nullptr ? top->text(0) : QString();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: rozudorod-tour OUTPUT_FOLDER FILE.quo FILM.quo SCAN.quo\n");
    return 2;
  }
  const std::string copperFile = argv[3];
  const std::string scanFile = argv[4];
  outputFolder = argv[1];
  QDir().mkpath(outputFolder);
  int appArgc = 2;
  char* appArgv[] = {argv[0], argv[2], nullptr};
  CRozudorodApp app(appArgc, appArgv);
  if (!app.InitInstance()) return 1;
  CMainFrame& frame = *app.MainFrame();
  CRozudorodDoc& document = *app.Document();
  frame.move(0, 0);
  frame.resize(1180, 760);

  std::vector<std::pair<int, std::function<void()>>> steps = {
      {900, [] { Shot("01-splash"); }},
      {100,
       [] {
         if (CSplashWnd* splash = CSplashWnd::Current()) splash->HideSplashScreen();
       }},
      {600, [] { Shot("02-main-frame"); }},
      {10,
       [&] {
         if (QTreeWidgetItem* top = frame.Tree().topLevelItem(0)) frame.Tree().setCurrentItem(top);
       }},
      {600, [] { Shot("03-point-selected"); }},
      {10,
       [&] {
         const QString point =
             frame.Tree().topLevelItem(0) ? frame.Tree().topLevelItem(0)->text(0) : QString();
         frame.Tree().expandAll();
         Select(frame, {point, "X-Ray", "Cu", "K"});
       }},
      {600, [] { Shot("04-xray-line-selected"); }},
      {10,
       [&] {
         const QString point = frame.Tree().topLevelItem(0)->text(0);
         Select(frame, {point, "Distribution", "Backscattered Energy"});
       }},
      {600, [] { Shot("05-histogram-selected"); }},
      {10,
       [&] {
         const QString point = frame.Tree().topLevelItem(0)->text(0);
         Select(frame, {point, "Distribution"});
       }},
      {600, [] { Shot("05a-all-graphs"); }},
      {10,
       [&] {
         const QString point = frame.Tree().topLevelItem(0)->text(0);
         Select(frame, {point, "Distribution", "ZMax"});
       }},
      {10,
       [&] {
         document.graphOptions.graphType = ContinuousLine;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {600, [] { Shot("05b-graph-continuous-line"); }},
      {10,
       [&] {
         document.graphOptions.graphType = PointsGraph;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {600, [] { Shot("05c-graph-points"); }},
      {10,
       [&] {
         document.graphOptions.graphType = BarGraph;
         const QString point = frame.Tree().topLevelItem(0)->text(0);
         Select(frame, {point, "Distribution", "Backscattered Angle"});
       }},
      {600, [] { Shot("05d-graph-bars"); }},
      {10,
       [&] {
         frame.Tree().setCurrentItem(frame.Tree().topLevelItem(0));
         document.First().trajectoryProjection = ProjectYZ;
         document.First().trajectoryColoration = 1;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {600, [] { Shot("05e-trajectories-yz-by-region"); }},
      {10,
       [&] {
         document.First().trajectoryProjection = ProjectXY;
         document.First().trajectoryColoration = 2;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {600, [] { Shot("05f-trajectories-xy-by-energy"); }},
      {10,
       [&] {
         document.First().trajectoryProjection = Project3D;
         document.First().trajectoryColoration = 0;
         document.First().showCollisions = 1;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {600, [] { Shot("05g-trajectories-perspective"); }},
      {10,
       [&] {
         document.First().trajectoryProjection = ProjectXZ;
         document.First().showCollisions = 0;
         document.UpdateAllViews(ViewUpdate::RedrawDisplay);
       }},
      {10,
       [&] {
         ShootAndClose("06-about", "OK");
         frame.Trigger(CmdAbout);
       }},
      {1500,
       [&] {
         ShootAndClose("07-wizard-first-page", "Cancel");
         frame.Trigger(CmdNew);
       }},
      {800,
       [&] {
         // The sample editor, then the composition editor on its second layer.
         QTimer::singleShot(700, [] {
           Shot("07a-sample-editor");
           auto* layers = qobject_cast<Layer_dlg*>(QApplication::activeModalWidget());
           if (layers == nullptr) {
             std::fprintf(stderr, "the sample editor did not open\n");
             ++failures;
             return;
           }
           QTimer::singleShot(700, [] {
             Shot("07b-composition-editor");
             if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
               dialog->accept();
           });
           layers->EditComposition(1);
           layers->accept();
         });
         frame.Trigger(CmdModifySample);
       }},
      {900,
       [&] {
         ShootAndClose("07c-microscope-dialog", "Cancel");
         frame.Trigger(CmdMicroscope);
       }},
      {900,
       [&] {
         ShootAndClose("07d-distributions-dialog", "Cancel");
         frame.Trigger(CmdDistributions);
       }},
      {900,
       [&] {
         ShootAndClose("07e-options-dialog", "Cancel");
         frame.Trigger(CmdRuntimeOptions);
       }},
      {900,
       [&] {
         ShootAndClose("07f-physics-dialog", "Cancel");
         frame.Trigger(CmdPhysicalModels);
       }},
      {900,
       [&] {
         ShootAndClose("07g-display-options", "Cancel");
         frame.Trigger(CmdDisplayOptions);
       }},
      {900,
       [&] {
         ShootAndClose("07h-graph-options", "Cancel");
         frame.Trigger(CmdDistributionDisplayOptions);
       }},
      {300, [&] { frame.Trigger(CmdXRayDetectors); }},
      {900, [] { Shot("07i-xray-detector"); }},
      {10,
       [&] {
         if (QDialog* detector = document.XRayDetectorDialog()) detector->close();
       }},
      {300, [&] { frame.Trigger(CmdEnergyDisplayOptions); }},
      {900, [] { Shot("07j-energy-options"); }},
      {10,
       [&] {
         if (QDialog* energy = document.EnergyOptionsDialog()) energy->close();
       }},
      {1500, [&] { frame.Trigger(CmdRun); }},
      {700, [] { Shot("08-running"); }},
      {10,
       [&] {
         ShootAndClose("09-refused-while-running", "OK");
         frame.Trigger(CmdModifySample);
       }},
      {1500, [&] { frame.Trigger(CmdStop); }},
      {1500, [] { Shot("10-stopped"); }},
      // The energy map and the profiles, on a copper film on silicon at 15 keV.
      {10, [&] { Open(document, frame, copperFile); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "Energy by Position"});
         document.ApplyEnergyOptions({1, 1, 1, 1, 0, 0, 0}, false, 50.0, -1.0);
       }},
      {700, [] { Shot("11-energy-map-xz"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "Energy by Position"});
         document.ApplyEnergyOptions({1, 1, 1, 1, 1, 0, 0}, false, 50.0, -1.0);
       }},
      {700, [] { Shot("11a-energy-map-xy"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "Energy by Position"});
         document.ApplyEnergyOptions({1, 1, 1, 0, 0, 25, 0}, true, 100.0, -1.0);
       }},
      {700, [] { Shot("11b-energy-map-plane-diffused"); }},
      {10,
       [&] {
         document.ApplyEnergyOptions({1, 1, 1, 1, 0, 0, 0}, false, 50.0, -1.0);
         Select(frame, {TopNode(frame), "Energy by Position", "CL by Z"});
       }},
      {700, [] { Shot("12-cl-by-depth"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "Energy by Position", "CL by R"});
       }},
      {700, [] { Shot("12a-cl-by-radius"); }},
      {10,
       [&] {
         document.graphOptions.graphType = ContinuousLine;
         Select(frame, {TopNode(frame), "X-Ray", "Cu", "K"});
       }},
      {700, [] { Shot("13-xray-phi-rho-z"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "X-Ray", "Cu"});
       }},
      {700, [] { Shot("13a-xray-element"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "X-Ray"});
       }},
      {700, [] { Shot("13b-xray-all-elements"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "X-Ray Radial Distribution", "Si", "K"});
       }},
      {700, [] { Shot("13c-xray-radial-line"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "X-Ray Radial Distribution", "Cu"});
       }},
      {700, [] { Shot("13d-xray-radial-element"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "X-Ray Radial Distribution"});
       }},
      {700, [] { Shot("13e-xray-radial-all"); }},
      // A line scan across the boundary between a copper and a silicon grain.
      {10, [&] { Open(document, frame, scanFile); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "BE by Position"});
       }},
      {700, [] { Shot("14-be-by-position"); }},
      {10,
       [&] {
         Select(frame, {TopNode(frame), "XRay Intensity", "Cu"});
       }},
      {700, [] { Shot("14a-xray-intensity-by-position"); }},
      {10, [&] { frame.close(); }},
  };
  // Each step runs after the previous one has returned (a modal dialog returns when it is
  // closed), then waits its own delay: short timers fire in order.
  std::function<void(std::size_t)> next = [&](std::size_t i) {
    if (i >= steps.size()) return;
    QTimer::singleShot(steps[i].first, &frame, [&, i] {
      steps[i].second();
      next(i + 1);
    });
  };
  next(0);
  (void)document;
  const int code = CRozudorodApp::exec();
  return failures > 0 ? 1 : code;
}
