#pragma once

#include <QDialog>

#include <array>
#include <optional>
#include <string>

#include "simulation/io/Presets.h"
#include "simulation/record/simul.h"

class Prompter;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class WizardNavigator;

// The four settings dialogs: the microscope, the run-time options, the physics models and the
// distributions. Each edits a copy of its block, shows the values last confirmed with OK (its
// last-used file), loads and saves presets, and writes back into the edited Simulation only
// when it closes with OK or a wizard button.
class SettingsPageDialog : public QDialog {
  Q_OBJECT
 public:
  /// The wizard step of the button that closed the dialog (1 for OK outside the wizard), or 0.
  int Step() const { return step_; }
  /// Confirms as OK (or the wizard's Next) does: false, with the message shown, when a box
  /// holds what it may not.
  bool Confirm(int step = 1);
  /// Loads or saves a preset file.
  void LoadSettings();
  void SaveSettings();

 protected:
  SettingsPageDialog(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
                     SettingsDialog kind, const char* caption, const char* filter, QWidget* parent);
  /// Builds the buttons and reads the last-used file; called by each dialog's constructor
  /// after its controls exist.
  void Finish(QVBoxLayout* layout);
  /// Controls from the copy.
  virtual void Fill() = 0;
  /// The copy from the controls; the message of the first box that holds what it may not.
  virtual std::optional<std::string> Read() = 0;
  /// Enabling rules of the controls.
  virtual void Enable() {}
  /// The copy into the edited Simulation.
  virtual void Store() = 0;

  Simulation& edited_;
  Prompter& prompter_;
  Simulation copy_;

 private:
  const WizardNavigator* wizard_;
  SettingsDialog kind_;
  std::string filter_;
  int step_ = 0;
};

class Micro_Dlg : public SettingsPageDialog {
  Q_OBJECT
 public:
  Micro_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
            QWidget* parent = nullptr);
  QLineEdit* start;
  QLineEdit* end;
  QLineEdit* step;
  QCheckBox* multiple;
  QLineEdit* electrons;
  QLineEdit* tilt;
  QLineEdit* radius;
  QCheckBox* lineScan;
  QLineEdit* from;
  QLineEdit* to;
  QLineEdit* scanStep;
  QCheckBox* conserve;

 protected:
  void Fill() override;
  std::optional<std::string> Read() override;
  void Enable() override;
  void Store() override;
};

class Options_Dlg : public SettingsPageDialog {
  Q_OBJECT
 public:
  Options_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
              QWidget* parent = nullptr);
  QLineEdit* displayed;
  QLineEdit* backup;
  QLineEdit* minimumEnergy;
  QButtonGroup* retention;

 protected:
  void Fill() override;
  std::optional<std::string> Read() override;
  void Store() override;
};

class Physic_Model_Select_Dlg : public SettingsPageDialog {
  Q_OBJECT
 public:
  Physic_Model_Select_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
                          QWidget* parent = nullptr);
  /// The seven groups, in the order of their fields: total and partial cross section,
  /// ionisation cross section, ionisation potential, generator, direction cosines, energy loss.
  std::array<QButtonGroup*, 7> groups{};

 protected:
  void Fill() override;
  std::optional<std::string> Read() override;
  void Store() override;
};

class Distribution_Dlg : public SettingsPageDialog {
  Q_OBJECT
 public:
  Distribution_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
                   QWidget* parent = nullptr);
  struct Row {
    QCheckBox* enabled;
    QCheckBox* logarithmic;
    QLineEdit* points;
    QLineEdit* minimum;
    QLineEdit* maximum;
  };
  std::array<Row, DistributionKindCount> rows{};
  QCheckBox* xray;
  QLineEdit* xraySlices;
  QCheckBox* depos;
  std::array<QLineEdit*, 3> divisions{};
  QButtonGroup* rangeModel;
  /// Reads and verifies a row's limits as leaving one of its boxes does.
  void VerifyRow(int row);

 protected:
  void Fill() override;
  std::optional<std::string> Read() override;
  void Enable() override;
  void Store() override;
};

/// Shows settings page `page` (1 microscope … 4 physics) on `simulation`: the step of the
/// button that closed it (WizardStep in the wizard, 1 for OK), 0 for Cancel.
int ShowSettingsDialog(int page, Simulation& simulation, Prompter& prompter,
                       const WizardNavigator* wizard, QWidget* parent);
