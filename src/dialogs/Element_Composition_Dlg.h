#pragma once

#include <QDialog>

#include <filesystem>

#include "dialogs/CompositionEditing.h"

class Prompter;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Layer Chemical Composition": one region's name, formula, element fractions and density, with
// the library of named compositions. It changes the region's elements as the user types and
// closes only with a composition that can be used (or none).
class Element_Composition_Dlg : public QDialog {
  Q_OBJECT
 public:
  Element_Composition_Dlg(Region& region, const Simulation& simulation, Prompter& prompter,
                          QWidget* parent = nullptr);

  CompositionEditing& Editing() { return editing_; }
  QLineEdit& NameBox() { return *name_; }
  QLineEdit& FormulaBox() { return *formula_; }
  QLineEdit& DensityBox() { return *density_; }
  QTableWidget& List() { return *list_; }
  QPushButton& AddToLibraryButton() { return *addToLibrary_; }
  QPushButton& AutoCompleteButton() { return *autoComplete_; }
  /// The library file (beside the program unless a test says otherwise).
  std::filesystem::path library;

  /// "Done": closes when the composition can be used, else says why and stays.
  void done(int result) override;

 private:
  void FillList();
  void ShowDensity();
  void NameChanged();
  void CellChanged(int row, int column);

  CompositionEditing editing_;
  Prompter& prompter_;
  QLineEdit* name_;
  QLineEdit* formula_;
  QLineEdit* density_;
  QCheckBox* userDensity_;
  QCheckBox* userFractions_;
  QTableWidget* list_;
  QPushButton* autoComplete_;
  QPushButton* addToLibrary_;
  bool filling_ = false;
};
