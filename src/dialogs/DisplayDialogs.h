#pragma once

#include <QDialog>

#include "display/OptionsGraph.h"

class Distribution;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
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

 private:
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
