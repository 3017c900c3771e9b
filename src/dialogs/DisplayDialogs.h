#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "display/OptionsGraph.h"

class Distribution;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;
struct DisplayOptions;

// The modal display dialogs: the trajectory display's options, the look of graphs, a graph's
// visible range, and the trajectory display's scale.

/// "Display Options": collisions, coloration, backscattered electrons and resolution; writes
/// back on OK only.
class Display_Option_Dlg : public QDialog {
  Q_OBJECT
 public:
  Display_Option_Dlg(DisplayOptions& options, QWidget* parent = nullptr);
  QButtonGroup* collisions;
  QButtonGroup* coloration;
  QCheckBox* backscattered;
  QLineEdit* resolution;  ///< percent
  void accept() override;

 private:
  DisplayOptions& options_;
};

/// "Distribution Display Options": on a private copy of the graph options.
class CGraphOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  CGraphOptionsDlg(OptionsGraph& options, QWidget* parent = nullptr);
  QButtonGroup* type;
  QCheckBox* title;
  QCheckBox* labels;
  QCheckBox* scales;
  QCheckBox* tabs;
  QLineEdit* tabsX;
  QLineEdit* tabsY;
  void accept() override;
  /// The user's defaults file ("Graph_Settings_Defaults.dat" beside the program).
  std::string defaultsFile;
  /// "Save as Defaults" and "Load Defaults": the shown options to or from the defaults file;
  /// the reason when it cannot be written or read (the options then stay as they are).
  std::optional<std::string> SaveDefaults();
  std::optional<std::string> LoadDefaults();

 private:
  /// The copy from the controls; false when a tab count is not a whole number above 0.
  bool ReadControls();
  void Fill();

  OptionsGraph& options_;
  OptionsGraph copy_;
};

/// "User Defined Scales": a graph's visible range by value or by bin, on a private copy.
class CSetScalDlg : public QDialog {
  Q_OBJECT
 public:
  CSetScalDlg(OptionsGraph& options, const Distribution& histogram, QWidget* parent = nullptr);
  QLineEdit* yMinimum;
  QLineEdit* yMaximum;
  QLineEdit* xMinimum;
  QLineEdit* xMaximum;
  QLineEdit* firstBin;
  QLineEdit* endBin;
  void accept() override;
  /// What leaving a box does: its field and the one tied to it, then the boxes refilled.
  void Left(QLineEdit* box);

 private:
  void Fill();

  OptionsGraph& options_;
  const Distribution& histogram_;
  OptionsGraph copy_;
};

/// "User Defined Scale": the nm shown across the trajectory display, keeping its aspect ratio
/// when asked.
class Scale_Dlg : public QDialog {
  Q_OBJECT
 public:
  Scale_Dlg(double x, double z, int width, int height, QWidget* parent = nullptr);
  QLineEdit* xAxis;
  QLineEdit* zAxis;
  QCheckBox* keepAspect;
  double X() const;
  double Z() const;

 private:
  int width_;
  int height_;
  bool adjusting_ = false;
};

/// "User Defined Zoom": the energy map's zoom.
class Zoom_dlg : public QDialog {
  Q_OBJECT
 public:
  explicit Zoom_dlg(double zoom, QWidget* parent = nullptr);
  QLineEdit* zoomBox;
  double zoom;
  void accept() override;
};

/// The X-ray series' scales ("User Defined Scales"): limits in single precision and indices tied
/// to them through the series' extent and point count.
class COldSetScalDlg : public QDialog {
  Q_OBJECT
 public:
  struct Scales {
    float xMinimum = 0, xMaximum = 0, yMinimum = 0, yMaximum = 0;
    int first = 0, end = 0;
  };
  COldSetScalDlg(const Scales& scales, double extent, double count, QWidget* parent = nullptr);
  QLineEdit* yMinimum;
  QLineEdit* yMaximum;
  QLineEdit* xMinimum;
  QLineEdit* xMaximum;
  QLineEdit* firstIndex;
  QLineEdit* endIndex;
  Scales scales;
  void Left(QLineEdit* box);
  void accept() override;

 private:
  void Fill();
  double extent_;
  double count_;
};

/// "Energy by Position Distribution Options": modeless; Apply, and a click on a plane's spin
/// arrows, hand the options to `apply`.
class CDEpos_Dlg : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    std::array<int, 7>
        energyByPosition{};  ///< simulated, layers, interpolated, sum, projection, Y, Z
    int diffusionEnabled = 0;
    double diffusionLength = 50.0;  ///< nm
    double surfaceFactor = -1.0;
  };
  CDEpos_Dlg(const Options& options, int yDivisions, int zDivisions, QWidget* parent = nullptr);
  std::function<void(const Options&)> apply;
  QCheckBox* simulated;
  QCheckBox* layers;
  QCheckBox* interpolated;
  QCheckBox* sum;
  QButtonGroup* projection;
  QSpinBox* yPlane;
  QSpinBox* zPlane;
  QCheckBox* diffusion;
  QLineEdit* diffusionLength;
  QLineEdit* surfaceFactor;
  /// The options as the controls show them.
  Options Read() const;

 private:
  Options options_;
};
