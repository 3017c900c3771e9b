/*
 * Builds four settings pages that edit a private copy of the Simulation and hand it back only when
 * confirmed. Each page's constructor creates its widgets and then calls Finish. Finish adds the
 * preset and closing buttons, fills and enables the boxes from the copy, and refills them from the
 * last confirmed values of that page when there are any. A closing button whose step is not 0 runs
 * Confirm: Read checks the boxes into the copy, Store moves the page's section into the edited
 * Simulation, and the copy is written as the last-used values. Presets are read into a trial copy,
 * and only the page's own section is taken from it.
 */
#include "dialogs/SettingsDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fstream>

#include "boost_logging/Logging.h"
#include "dialogs/SettingsRules.h"
#include "models/SelectModels.h"
#include "simulation/quorel_error.h"
#include "windows/DocumentRules.h"
#include "windows/Prompter.h"

namespace {

// Ten significant digits, in fixed or exponent form, whichever is shorter: 0.5 shows as 0.5 and
// 1e-7 as 1e-07.
QString Text(double value) {
  return QString::number(value, 'g', 10);
}

/// Reads a whole-number box into `field`; the message when it holds what it may not.
template <class Field>
std::optional<std::string> ReadInteger(QLineEdit* box, long long minimum, long long maximum,
                                       Field& field) {
  // When there is a problem, the box gets focus with its text selected so the user lands on the
  // bad entry, and `field` keeps its old value.
  long long value = 0;
  if (auto problem = CheckInteger(box->text().toStdString(), minimum, maximum, value)) {
    box->setFocus();
    box->selectAll();
    return problem;
  }
  // The range check is done on long long before the cast, so the bounds must fit the field's own
  // type.
  field = static_cast<Field>(value);
  return std::nullopt;
}

std::optional<std::string> ReadNumber(QLineEdit* box, double minimum, double maximum,
                                      double& field) {
  double value = 0;
  // Same contract as ReadInteger, for real numbers.
  if (auto problem = CheckNumber(box->text().toStdString(), minimum, maximum, value)) {
    box->setFocus();
    box->selectAll();
    return problem;
  }
  field = value;
  return std::nullopt;
}

// Passed as both bounds where a box may hold any number from -1e300 to 1e300.
constexpr double kAny = 1e300;

QButtonGroup* RadioGroup(QWidget* owner, QVBoxLayout* layout, const char* title,
                         std::initializer_list<const char*> buttons, int hidden = 0) {
  auto* box = new QGroupBox(title);
  auto* inner = new QVBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  int id = 0;
  // Button ids run from 0 in the given order and are the codes stored in the settings. The last
  // `hidden` buttons stay in the group but are invisible, so a stored code that names one can
  // still check it.
  const int shown = static_cast<int>(buttons.size()) - hidden;
  for (const char* text : buttons) {
    auto* button = new QRadioButton(QString(text).replace("&", "&&"));  // "&" is no mnemonic
    group->addButton(button, id);
    inner->addWidget(button);
    button->setVisible(id < shown);
    ++id;
  }
  layout->addWidget(box);
  return group;
}

}  // namespace

// copy_ starts as a copy of the edited settings and every box works on it; edited_ changes only in
// Store.
SettingsPageDialog::SettingsPageDialog(Simulation& edited, Prompter& prompter,
                                       const WizardNavigator* wizard, SettingsDialog kind,
                                       const char* caption, const char* filter, QWidget* parent)
    : QDialog(parent),
      edited_(edited),
      prompter_(prompter),
      copy_(edited),
      wizard_(wizard),
      kind_(kind),
      filter_(filter) {
  setWindowTitle(caption);
}

// Must be called last in each page's constructor, once its widgets exist, because Fill and Enable
// read them.
void SettingsPageDialog::Finish(QVBoxLayout* layout) {
  auto* presets = new QHBoxLayout;
  auto* load = new QPushButton("Load Settings...");
  auto* save = new QPushButton("Save Settings...");
  presets->addWidget(load);
  presets->addWidget(save);
  presets->addStretch();
  layout->addLayout(presets);
  connect(load, &QPushButton::clicked, this, &SettingsPageDialog::LoadSettings);
  connect(save, &QPushButton::clicked, this, &SettingsPageDialog::SaveSettings);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Step 0 cancels without reading; any other step runs Confirm, which keeps the dialog open when
  // a box is invalid.
  const auto button = [&](const char* text, int step) {
    auto* b = new QPushButton(text);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, step] {
      if (step == 0) {
        reject();
      } else {
        Confirm(step);
      }
    });
    return b;
  };
  // In the wizard, Previous and Next appear only where the navigator has a neighbour; Next in the
  // wizard, or OK outside it, is the default button for Enter.
  if (wizard_ != nullptr) {
    if (wizard_->HasPrevious()) button("<-- Previous", WizardPrevious);
    if (wizard_->HasNext()) button("Next -->", WizardNext)->setDefault(true);
    button("Finish", WizardFinish);
    button("Cancel", WizardCancel);
  } else {
    button("OK", 1)->setDefault(true);
    button("Cancel", 0);
  }
  layout->addLayout(buttons);
  // Fill runs before Enable because Enable reads the check boxes and radio buttons that Fill sets.
  Fill();
  Enable();
  // The values last confirmed with OK, in any document, when there are some.
  if (ReadLastUsed(kind_, copy_)) Fill();
}

// Read must succeed before Store, since Store copies copy_'s section wholesale into edited_. On
// failure edited_ is untouched and step_ is not changed.
bool SettingsPageDialog::Confirm(int step) {
  if (auto problem = Read()) {
    prompter_.Tell(*problem, "Quorel", MessageIcon::Warning);
    return false;
  }
  Store();
  WriteLastUsed(kind_, copy_);  // a last-used file that cannot be written is not an error
  step_ = step;
  accept();
  return true;
}

void SettingsPageDialog::LoadSettings() {
  // An empty path returns without any change.
  const std::string path = prompter_.OpenFile(filter_, "");
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    prompter_.Tell("Impossible to open file", kErrorCaption, MessageIcon::Error);
    QUOREL_LOG(error) << "Impossible to open file: " << path;
    return;
  }
  // Read into a second copy: a damaged preset leaves the values as they were.
  Simulation trial(copy_);
  try {
    // ReadPreset reports a damaged file by throwing; the message joins the path and the
    // exception's text.
    ReadPreset(kind_, in, trial);
  } catch (const std::exception& error) {
    prompter_.Tell(path + " is not a settings file of this dialog: " + error.what(), kErrorCaption,
                   MessageIcon::Error);
    return;
  }
  // Only this page's section is taken from the trial copy, so a preset cannot change the other
  // pages' settings.
  switch (kind_) {
    case SettingsDialog::Microscope:
      copy_.Microscope() = trial.Microscope();
      break;
    case SettingsDialog::Distributions:
      copy_.Distributions() = trial.Distributions();
      break;
    case SettingsDialog::PhysicsModel:
      copy_.PhysicsModels() = trial.PhysicsModels();
      break;
    case SettingsDialog::Options:
      copy_.Options() = trial.Options();
      break;
  }
  // The boxes are refilled from the new values, overwriting anything typed before loading.
  Fill();
}

void SettingsPageDialog::SaveSettings() {
  const std::string path = prompter_.SaveFile(filter_, "", "");
  if (path.empty()) return;
  // The boxes are read into the copy first so the preset holds what is shown; an invalid box stops
  // the save before the file is opened or truncated.
  if (auto problem = Read()) {
    prompter_.Tell(*problem, "Quorel", MessageIcon::Warning);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    prompter_.Tell("Impossible to open file", kErrorCaption, MessageIcon::Error);
    QUOREL_LOG(error) << "Impossible to open file: " << path;
    return;
  }
  WritePreset(kind_, out, copy_);
}

// The microscope.

Micro_Dlg::Micro_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
                     QWidget* parent)
    : SettingsPageDialog(edited, prompter, wizard, SettingsDialog::Microscope,
                         "Microscope and Simulation Proprieties",
                         "Microscope Dialog Settings (*.mset)|*.mset||", parent) {
  auto* layout = new QVBoxLayout(this);
  auto* energy = new QGroupBox("Beam energy (keV)");
  auto* energyForm = new QFormLayout(energy);
  start = new QLineEdit;
  end = new QLineEdit;
  step = new QLineEdit;
  multiple = new QCheckBox("Simulate Multiple Energies");
  energyForm->addRow("Start:", start);
  energyForm->addRow(multiple);
  energyForm->addRow("End:", end);
  energyForm->addRow("Step:", step);
  layout->addWidget(energy);
  auto* beam = new QFormLayout;
  electrons = new QLineEdit;
  tilt = new QLineEdit;
  radius = new QLineEdit;
  beam->addRow("Number of electrons to simulate:", electrons);
  beam->addRow("Tilt of Specimen (deg):", tilt);
  beam->addRow("Beam radius (nm):", radius);
  layout->addLayout(beam);
  auto* scan = new QGroupBox("Line scan (nm)");
  auto* scanForm = new QFormLayout(scan);
  lineScan = new QCheckBox("Scan the beam to create a line scan");
  from = new QLineEdit;
  to = new QLineEdit;
  scanStep = new QLineEdit;
  conserve = new QCheckBox("Conserve Data For Each Simulated Points");
  scanForm->addRow(lineScan);
  scanForm->addRow("From:", from);
  scanForm->addRow("To:", to);
  scanForm->addRow("Steps:", scanStep);
  scanForm->addRow(conserve);
  layout->addWidget(scan);
  // Unchecking line scan also checks Conserve, and Enable then disables that box, so it stays
  // checked until line scan is on again.
  connect(multiple, &QCheckBox::clicked, this, [this] { Enable(); });
  connect(lineScan, &QCheckBox::clicked, this, [this](bool on) {
    if (!on) conserve->setChecked(true);
    Enable();
  });
  Finish(layout);
}

void Micro_Dlg::Fill() {
  const MicroscopeSettings& m = copy_.Microscope();
  start->setText(Text(m.startEnergy));
  end->setText(Text(m.endEnergy));
  step->setText(Text(m.energyStep));
  multiple->setChecked(m.multipleEnergies != 0);
  electrons->setText(QString::number(m.electronCount));
  tilt->setText(Text(m.tiltDegrees));
  radius->setText(Text(m.beamRadius));
  lineScan->setChecked(m.lineScan != 0);
  from->setText(Text(m.scanFrom));
  to->setText(Text(m.scanTo));
  scanStep->setText(Text(m.scanStep));
  conserve->setChecked(m.conservePointData != 0);
}

void Micro_Dlg::Enable() {
  // Start, electrons, tilt, radius and From stay enabled always. End and Step follow Multiple; To,
  // Steps and Conserve follow line scan.
  end->setEnabled(multiple->isChecked());
  step->setEnabled(multiple->isChecked());
  to->setEnabled(lineScan->isChecked());
  scanStep->setEnabled(lineScan->isChecked());
  conserve->setEnabled(lineScan->isChecked());
}

std::optional<std::string> Micro_Dlg::Read() {
  MicroscopeSettings m = copy_.Microscope();
  std::optional<std::string> problem;
  // Each read runs only while no problem has been found, so the first bad box is the one focused.
  // m is a local copy, so a failure leaves copy_ untouched.
  if (!problem) problem = ReadNumber(start, -kAny, kAny, m.startEnergy);
  if (!problem) problem = ReadNumber(end, -kAny, kAny, m.endEnergy);
  if (!problem) problem = ReadNumber(step, -kAny, kAny, m.energyStep);
  // At least 25 and at most 1,000,000,000 electrons.
  if (!problem) problem = ReadInteger(electrons, 25, 1000000000, m.electronCount);
  if (!problem) problem = ReadNumber(tilt, -kAny, kAny, m.tiltDegrees);
  if (!problem) problem = ReadNumber(radius, -kAny, kAny, m.beamRadius);
  if (!problem) problem = ReadNumber(from, -kAny, kAny, m.scanFrom);
  if (!problem) problem = ReadNumber(to, -kAny, kAny, m.scanTo);
  if (!problem) problem = ReadNumber(scanStep, -kAny, kAny, m.scanStep);
  if (problem) return problem;
  // Check boxes are taken only after every number has passed.
  m.multipleEnergies = multiple->isChecked() ? 1 : 0;
  m.lineScan = lineScan->isChecked() ? 1 : 0;
  m.conservePointData = conserve->isChecked() ? 1 : 0;
  copy_.Microscope() = m;
  return std::nullopt;
}

void Micro_Dlg::Store() {
  edited_.Microscope() = copy_.Microscope();
  // The corrections are applied to edited_'s section after copy_ was copied into it; copy_, which
  // Confirm then writes as the last-used values, is not passed.
  ApplyMicroscopeCorrections(edited_.Microscope());
}

// The options.

Options_Dlg::Options_Dlg(Simulation& edited, Prompter& prompter, const WizardNavigator* wizard,
                         QWidget* parent)
    : SettingsPageDialog(edited, prompter, wizard, SettingsDialog::Options, "Options",
                         "Options Dialog Settings (*.oset)|*.oset||", parent) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  displayed = new QLineEdit;
  backup = new QLineEdit;
  minimumEnergy = new QLineEdit;
  form->addRow("Number of Displayed Trajectories:", displayed);
  form->addRow("Time Between Backups (min):", backup);
  form->addRow("Minimum Electron Energy (keV):", minimumEnergy);
  layout->addLayout(form);
  // Ids 0, 1 and 2 are the stored retention codes for None, All and Displayed Only.
  retention =
      RadioGroup(this, layout, "Conserve Electron Trajectory", {"None", "All", "Displayed Only"});
  Finish(layout);
}

void Options_Dlg::Fill() {
  const SimulationOptions& o = copy_.Options();
  displayed->setText(QString::number(o.displayedTrajectories));
  backup->setText(QString::number(o.backupMinutes));
  minimumEnergy->setText(Text(o.minimumEnergy));
  // A stored code with no button leaves the group unchecked.
  if (QAbstractButton* b = retention->button(o.trajectoryRetention)) b->setChecked(true);
}

std::optional<std::string> Options_Dlg::Read() {
  SimulationOptions o = copy_.Options();
  // Displayed trajectories and backup minutes accept 2 to 10,000,000; the minimum energy accepts
  // 0.0001 to 100000 keV.
  std::optional<std::string> problem = ReadInteger(displayed, 2, 10000000, o.displayedTrajectories);
  if (!problem) problem = ReadInteger(backup, 2, 10000000, o.backupMinutes);
  if (!problem) problem = ReadNumber(minimumEnergy, 0.0001, 100000, o.minimumEnergy);
  if (problem) return problem;
  // checkedId is -1 when nothing is checked, and the stored code is then kept.
  if (retention->checkedId() >= 0) o.trajectoryRetention = retention->checkedId();
  copy_.Options() = o;
  return std::nullopt;
}

void Options_Dlg::Store() {
  edited_.Options() = copy_.Options();
}

// The physics models.

Physic_Model_Select_Dlg::Physic_Model_Select_Dlg(Simulation& edited, Prompter& prompter,
                                                 const WizardNavigator* wizard, QWidget* parent)
    : SettingsPageDialog(edited, prompter, wizard, SettingsDialog::PhysicsModel,
                         "Select Physics Model", "Model Select Dialog Settings (*.moset)|*.moset||",
                         parent) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  layout->addLayout(columns);
  // Group indices 0 to 6 line up with the code arrays in Fill and Read, so reordering one needs
  // the others reordered to match.
  groups[0] =
      RadioGroup(this, left, "Total Cross Section",
                 {"Mott by Interpolation", "Mott by Equation (Varnet and Lisske [1993])",
                  "Mott by Equation (Browning [1994])", "Rutherford (Suggested by Murata)"});
  groups[1] =
      RadioGroup(this, left, "Partial Cross Section",
                 {"Mott by Interpolation", "Mott by Equation (Varnet and Lisske [1994])",
                  "Mott by Equation (Browning [1994])", "Rutherford (Suggested by Murata)"});
  groups[2] = RadioGroup(this, left, "Effective Section Ionisation",
                         {"Pouchou", "Brown Powell", "Casnati", "Gryzinsky", "Jakoby"});
  groups[3] = RadioGroup(this, right, "Ionisation Potential",
                         {"Joy and Luo [1989]", "Berger and Seltzer [1964]", "PH"});
  groups[4] = RadioGroup(this, right, "Random Number Generator",
                         {"Press et al. [1986]", "Mersenne - Twister"});
  groups[5] = RadioGroup(this, right, "Directing Cosin", {"Soum et al. [1979]", "Varnet [1996]"});
  // Only Joy and Luo is shown; Bethe and Interpolation stay in the group, so a stored code 1 or 2
  // still checks its hidden button.
  groups[6] = RadioGroup(this, right, "dE/dS Calculation",
                         {"Joy and Luo [1989]", "Bethe", "Interpolation"}, 2);
  right->addStretch();
  Finish(layout);
}

void Physic_Model_Select_Dlg::Fill() {
  const ScatteringModels& m = copy_.PhysicsModels();
  const int codes[] = {
      m.totalCrossSectionModel,   m.partialCrossSectionModel, m.ionisationCrossSectionModel,
      m.ionisationPotentialModel, m.randomGenerator,          m.directionCosineModel,
      m.energyLossModel};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // button() returns null for a code with no button, and that group is then left as it was.
    if (QAbstractButton* b = groups[i]->button(codes[i])) b->setChecked(true);
  }
}

std::optional<std::string> Physic_Model_Select_Dlg::Read() {
  // Writes straight into copy_ through a reference and never fails, since a radio group cannot
  // hold invalid text.
  ScatteringModels& m = copy_.PhysicsModels();
  int* codes[] = {
      &m.totalCrossSectionModel,   &m.partialCrossSectionModel, &m.ionisationCrossSectionModel,
      &m.ionisationPotentialModel, &m.randomGenerator,          &m.directionCosineModel,
      &m.energyLossModel};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i]->checkedId() >= 0) *codes[i] = groups[i]->checkedId();
  }
  return std::nullopt;
}

void Physic_Model_Select_Dlg::Store() {
  edited_.PhysicsModels() = copy_.PhysicsModels();
  SelectModels(edited_);  // the hooks follow the codes
}

// The distributions.

Distribution_Dlg::Distribution_Dlg(Simulation& edited, Prompter& prompter,
                                   const WizardNavigator* wizard, QWidget* parent)
    : SettingsPageDialog(edited, prompter, wizard, SettingsDialog::Distributions, "Distributions",
                         "Distribution Dialog Settings (*.dset)|*.dset||", parent) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* headers[] = {"",       "Enable",    "Collect data\nlogarithmically",
                           "Points", "Min\n(nm)", "Max\n(nm)"};
  for (int column = 0; column < 6; ++column)
    grid->addWidget(new QLabel(headers[column]), 0, column);
  const char* texts[] = {"Distribution of Maximum depth of electrons.",
                         "Distribution of the energy of backscattered electron (BE).",
                         "Distribution of the energy of transmited electron.",
                         "Distribution of the surface radius of BE.",
                         "Distribution of the backscattered electron angle.",
                         "Distribution of the backscattered electron angle VS their energy."};
  // Row r edits distributionSettings[r] and is labelled texts[r].
  for (int r = 0; r < DistributionKindCount; ++r) {
    Row& row = rows[static_cast<std::size_t>(r)];
    row.enabled = new QCheckBox;
    row.logarithmic = new QCheckBox;
    row.points = new QLineEdit;
    row.minimum = new QLineEdit;
    row.maximum = new QLineEdit;
    row.points->setMaximumWidth(80);
    row.minimum->setMaximumWidth(90);
    row.maximum->setMaximumWidth(90);
    grid->addWidget(new QLabel(texts[r]), r + 1, 0);
    grid->addWidget(row.enabled, r + 1, 1);
    grid->addWidget(row.logarithmic, r + 1, 2);
    grid->addWidget(row.points, r + 1, 3);
    grid->addWidget(row.minimum, r + 1, 4);
    grid->addWidget(row.maximum, r + 1, 5);
    connect(row.logarithmic, &QCheckBox::clicked, this, [this] { Enable(); });
    // Leaving a limit box re-checks that row's pair at once, which may rewrite both boxes.
    for (QLineEdit* box : {row.minimum, row.maximum})
      connect(box, &QLineEdit::editingFinished, this, [this, r] { VerifyRow(r); });
  }
  layout->addLayout(grid);
  auto* collected = new QFormLayout;
  xray = new QCheckBox("Generate X-Ray");
  xraySlices = new QLineEdit;
  auto* xrayRow = new QHBoxLayout;
  xrayRow->addWidget(xray);
  xrayRow->addWidget(xraySlices);
  xrayRow->addWidget(new QLabel("depth slices"));
  collected->addRow(xrayRow);
  depos = new QCheckBox("Distribution of energy by position");
  collected->addRow(depos);
  const char* axes[] = {"X Divisions:", "Y Divisions:", "Z Divisions:"};
  for (int i = 0; i < 3; ++i) {
    divisions[static_cast<std::size_t>(i)] = new QLineEdit;
    collected->addRow(axes[i], divisions[static_cast<std::size_t>(i)]);
  }
  layout->addLayout(collected);
  rangeModel = RadioGroup(this, layout, "Max Range Parameters",
                          {"Simulated", "Kanaya & Okayama", "Brantley", "Fixed"});
  // Changing the range model or a logarithmic box re-runs Enable, which also re-verifies every
  // row.
  connect(rangeModel, &QButtonGroup::idClicked, this, [this] { Enable(); });
  Finish(layout);
}

void Distribution_Dlg::Fill() {
  const DistributionSelection& d = copy_.Distributions();
  for (int r = 0; r < DistributionKindCount; ++r) {
    const DistributionSettings& s = d.distributionSettings[static_cast<std::size_t>(r)];
    Row& row = rows[static_cast<std::size_t>(r)];
    row.enabled->setChecked(s.enabled != 0);
    row.logarithmic->setChecked(s.logarithmic != 0);
    row.points->setText(QString::number(s.numberOfPoints));
    row.minimum->setText(QString::fromStdString(LimitText(s.userMinimum)));
    row.maximum->setText(QString::fromStdString(LimitText(s.userMaximum)));
  }
  xray->setChecked(d.generateXRay != 0);
  xraySlices->setText(QString::number(d.xrayDepthDivisions));
  depos->setChecked(d.deposEnabled != 0);
  for (int i = 0; i < 3; ++i)
    divisions[static_cast<std::size_t>(i)]->setText(
        QString::number(d.deposDivisions[static_cast<std::size_t>(i)]));
  if (QAbstractButton* b = rangeModel->button(d.maxRangeModel)) b->setChecked(true);
}

void Distribution_Dlg::Enable() {
  const int model = rangeModel->checkedId();
  for (Row& row : rows) {
    // EnabledLimits decides from the range model and the row's scale which limit boxes may be
    // typed in.
    const LimitEnabling enabling = EnabledLimits(model, row.logarithmic->isChecked());
    row.minimum->setEnabled(enabling.minimum);
    row.maximum->setEnabled(enabling.maximum);
  }
  // Every row is checked after enabling, so messages may come from rows other than the one that
  // changed.
  for (int r = 0; r < DistributionKindCount; ++r) VerifyRow(r);
}

void Distribution_Dlg::VerifyRow(int r) {
  Row& row = rows[static_cast<std::size_t>(r)];
  const LimitCheck check =
      VerifyLimits(ParseLimit(row.minimum->text().toStdString()),
                   ParseLimit(row.maximum->text().toStdString()), row.logarithmic->isChecked());
  // Each message is logged with its newlines turned into spaces, keeping one log line per message,
  // and shown unchanged to the user.
  for (const std::string& message : check.messages) {
    std::string record = message;
    for (char& c : record) {
      if (c == '\n') c = ' ';
    }
    QUOREL_LOG(error) << record;
    prompter_.Tell(message, "Invalid entry", MessageIcon::Warning);
  }
  // The boxes take the limits VerifyLimits returned, so corrected values replace the typed ones.
  row.minimum->setText(QString::fromStdString(LimitText(check.minimum)));
  row.maximum->setText(QString::fromStdString(LimitText(check.maximum)));
}

std::optional<std::string> Distribution_Dlg::Read() {
  DistributionSelection d = copy_.Distributions();
  std::optional<std::string> problem;
  // The loop stops at the first row whose point count is bad; the flags and limits already set are
  // then discarded along with d.
  for (int r = 0; r < DistributionKindCount && !problem; ++r) {
    DistributionSettings& s = d.distributionSettings[static_cast<std::size_t>(r)];
    Row& row = rows[static_cast<std::size_t>(r)];
    problem = ReadInteger(row.points, 1, 10000000, s.numberOfPoints);
    s.enabled = row.enabled->isChecked() ? 1 : 0;
    s.logarithmic = row.logarithmic->isChecked() ? 1 : 0;
    // Limits never stop the read: VerifyLimits' values are stored and its messages are not shown
    // here.
    const LimitCheck check =
        VerifyLimits(ParseLimit(row.minimum->text().toStdString()),
                     ParseLimit(row.maximum->text().toStdString()), s.logarithmic != 0);
    s.userMinimum = check.minimum;
    s.userMaximum = check.maximum;
  }
  // X-ray slices accept 1 to 100000; each position division accepts 1 to 1000, and the reads stop
  // at the first bad box.
  if (!problem) problem = ReadInteger(xraySlices, 1, 100000, d.xrayDepthDivisions);
  for (std::size_t i = 0; i < 3 && !problem; ++i)
    problem = ReadInteger(divisions[i], 1, 1000, d.deposDivisions[i]);
  if (problem) return problem;
  d.generateXRay = xray->isChecked() ? 1 : 0;
  d.deposEnabled = depos->isChecked() ? 1 : 0;
  if (rangeModel->checkedId() >= 0) d.maxRangeModel = rangeModel->checkedId();
  copy_.Distributions() = d;
  return std::nullopt;
}

void Distribution_Dlg::Store() {
  edited_.Distributions() = copy_.Distributions();
}

int ShowSettingsDialog(int page, Simulation& simulation, Prompter& prompter,
                       const WizardNavigator* wizard, QWidget* parent) {
  std::unique_ptr<SettingsPageDialog> dialog;
  // Any page number not listed opens the physics model page.
  switch (page) {
    case MicroscopePage:
      dialog = std::make_unique<Micro_Dlg>(simulation, prompter, wizard, parent);
      break;
    case DistributionsPage:
      dialog = std::make_unique<Distribution_Dlg>(simulation, prompter, wizard, parent);
      break;
    case OptionsPage:
      dialog = std::make_unique<Options_Dlg>(simulation, prompter, wizard, parent);
      break;
    default:
      dialog = std::make_unique<Physic_Model_Select_Dlg>(simulation, prompter, wizard, parent);
      break;
  }
  // exec blocks until the dialog closes. The step returned is the one Confirm recorded, read
  // before the dialog is destroyed on return.
  dialog->exec();
  return dialog->Step();
}
