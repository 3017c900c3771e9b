#pragma once

#include <QDialog>

#include <functional>

#include "dialogs/SampleEditing.h"

class Prompter;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class WizardNavigator;

// "Edit Layers": the sample's layers or grains with their names and thicknesses, edited in
// place; add, remove, cut, copy and paste; the kind and the substrate; the composition of a
// layer; the sample alone saved to or read from a ".sam" file. Outside the wizard it closes with
// "Done" (Escape too); in the wizard with its navigation buttons.
class Layer_dlg : public QDialog {
  Q_OBJECT
 public:
  /// `wizard` (may be null) gives the navigation buttons; the step pressed is `Step()`.
  Layer_dlg(Simulation& simulation, Prompter& prompter, const WizardNavigator* wizard,
            QWidget* parent = nullptr);

  SampleEditing& Editing() { return editing_; }
  QTableWidget& List() { return *list_; }
  QRadioButton& GrainBoundaryButton() { return *grains_; }
  QRadioButton& MultiLayerButton() { return *layers_; }
  QCheckBox& SubstrateBox() { return *substrate_; }
  QLineEdit& GrainThicknessBox() { return *grainThickness_; }
  /// The wizard step of the button that closed the dialog (0 for Done).
  int Step() const { return step_; }

  /// Opens the composition editor on a row (the default shows Element_Composition_Dlg).
  std::function<void(Region&)> editComposition;

  void AddLayer();
  void RemoveSelected();
  void CutSelected();
  void CopySelected();
  void Paste();
  void OpenSample();
  void SaveSample();
  void SaveSampleAs();
  /// Edits the composition of a row and loads its elements' data.
  void EditComposition(int row);

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillList();
  bool EditorOpen() const;
  std::vector<int> SelectedRows() const;
  int MarkRow() const;
  void ReadControls();
  void Close(int step);

  SampleEditing editing_;
  Prompter& prompter_;
  QTableWidget* list_;
  QRadioButton* layers_;
  QRadioButton* grains_;
  QCheckBox* substrate_;
  QLineEdit* grainThickness_;
  int step_ = 0;
  bool filling_ = false;
  bool closing_ = false;
};
