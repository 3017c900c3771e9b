/*
 * Builds the display dialogs on a few shared helpers. Each dialog fills its boxes from the values
 * passed in and writes back only when OK is accepted. The energy-by-position dialog differs: it
 * passes a fresh set of options to its apply callback on Apply or on a plane change. Radio groups
 * map the checked button to an integer option by its position in the list, and a red problem line
 * keeps an invalid dialog open with a message. The two scale dialogs edit a copy and tie each x
 * limit to its index box, so leaving one box recomputes its partner and refills every box.
 */
#include "dialogs/DisplayDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/DisplayDialogRules.h"
#include "results/Distribution.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/SettingsBlocks.h"

namespace {

// Button ids are the texts' positions from 0, so the option stored is the index of the checked
// text; the group is owned by `owner`, while the box goes into `layout`.
QButtonGroup* Radios(QWidget* owner, QVBoxLayout* layout, const char* title,
                     std::initializer_list<const char*> texts) {
  auto* box = new QGroupBox(title);
  auto* inner = new QVBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  int id = 0;
  for (const char* text : texts) {
    auto* button = new QRadioButton(text);
    group->addButton(button, id++);
    inner->addWidget(button);
  }
  layout->addWidget(box);
  return group;
}

// An id with no button leaves the group unchecked, so checkedId() stays −1 and the accept methods
// keep the stored value.
void Check(QButtonGroup* group, int id) {
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

QDialogButtonBox* OkCancel(QDialog* dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Ok calls the virtual accept(), so each dialog's own accept runs its checks and may keep the
  // dialog open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

QString Number(double value) {
  // Up to eight significant digits, switching to exponent notation for very large or small values.
  return QString::number(value, 'g', 8);
}

/// A line under a dialog's boxes that says what a box may hold, shown when it holds something
/// else (the dialog stays open).
QLabel* ProblemLine(QVBoxLayout* layout) {
  auto* line = new QLabel;
  line->setStyleSheet("color: #b00000;");
  // ShowProblem finds the line by this name, so in a dialog without one it shows nothing.
  line->setObjectName("problem");
  line->hide();
  layout->addWidget(line);
  return line;
}

void ShowProblem(QDialog* dialog, const QString& text) {
  if (auto* line = dialog->findChild<QLabel*>("problem")) {
    line->setText(text);
    line->show();
  }
}

/// The "User Defined Scales" grid: Min and Max boxes for the vertical, horizontal and index
/// ranges, each reporting to `left` when the focus leaves it.
void ScaleBoxes(QVBoxLayout* layout, std::array<QLineEdit**, 6> boxes,
                const std::function<void(QLineEdit*)>& left) {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Min"), 0, 1);
  grid->addWidget(new QLabel("Max"), 0, 2);
  const char* rows[] = {"Vertical", "Horizontal", "By Index"};
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(rows[r]), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
      auto* box = new QLineEdit;
      *boxes[static_cast<std::size_t>(2 * r + c)] = box;
      grid->addWidget(box, r + 1, c + 1);
      // Text set by Fill does not emit editingFinished, so refilling the boxes never calls `left`
      // again.
      QObject::connect(box, &QLineEdit::editingFinished, box, [left, box] { left(box); });
    }
  }
  layout->addLayout(grid);
}

}  // namespace

Display_Option_Dlg::Display_Option_Dlg(DisplayOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
  setWindowTitle("Display Options");
  auto* layout = new QVBoxLayout(this);
  collisions = Radios(this, layout, "Show Collisions",
                      {"None", "At Region Intersect", "All", "At Path Termination"});
  coloration = Radios(this, layout, "Trajectory Coloration",
                      {"None", "By Region", "By Energy", "Invisible"});
  backscattered = new QCheckBox("Show Backscattered Electrons");
  layout->addWidget(backscattered);
  auto* form = new QFormLayout;
  resolution = new QLineEdit;
  // The validator can let out-of-range text stand while typing, so accept checks the range again.
  resolution->setValidator(new QDoubleValidator(0.0, 100.0, 4, resolution));
  form->addRow("Trajectory resolution (%):", resolution);
  layout->addLayout(form);
  ProblemLine(layout);
  OkCancel(this, layout);
  Check(collisions, options.showCollisions);
  Check(coloration, options.trajectoryColoration);
  backscattered->setChecked(options.showBackscattered != 0);
  resolution->setText(Number(ResolutionShown(options.trajectoryResolution)));
}

void Display_Option_Dlg::accept() {
  bool ok = false;
  const double shown = resolution->text().toDouble(&ok);
  // On bad text the dialog stays open with the box selected and nothing written; a shown 80 is
  // stored as a resolution of 2.
  if (!ok || shown < 0 || shown > 100) {
    ShowProblem(this, "Enter a number between 0 and 100.");
    resolution->setFocus();
    resolution->selectAll();
    return;
  }
  // −1 means no radio is checked, and the stored value is kept.
  if (collisions->checkedId() >= 0) options_.showCollisions = collisions->checkedId();
  if (coloration->checkedId() >= 0) options_.trajectoryColoration = coloration->checkedId();
  options_.showBackscattered = backscattered->isChecked() ? 1 : 0;
  options_.trajectoryResolution = ResolutionStored(shown);
  QDialog::accept();
}

// The dialog works on copy_; options_ changes only on OK, and the defaults buttons move copy_ to
// and from a file in the program's folder.
CGraphOptionsDlg::CGraphOptionsDlg(OptionsGraph& options, QWidget* parent)
    : QDialog(parent),
      defaultsFile((ProgramDirectory() / kGraphOptionsFile).string()),
      options_(options),
      copy_(options) {
  setWindowTitle("Distribution Display Options");
  auto* layout = new QVBoxLayout(this);
  type = Radios(this, layout, "Graph Type", {"Continuous Line", "Bar", "Vertical Lines", "Points"});
  title = new QCheckBox("Show Graph Title");
  labels = new QCheckBox("Show Axis Labels");
  scales = new QCheckBox("Show Graph Scales");
  tabs = new QCheckBox("Show Graph Tabs");
  for (QCheckBox* box : {title, labels, scales, tabs}) layout->addWidget(box);
  auto* form = new QFormLayout;
  tabsX = new QLineEdit;
  tabsY = new QLineEdit;
  tabsX->setValidator(new QIntValidator(1, 1000, tabsX));
  tabsY->setValidator(new QIntValidator(1, 1000, tabsY));
  form->addRow("Number of Tabs: X:", tabsX);
  form->addRow("Y:", tabsY);
  layout->addLayout(form);
  auto* defaults = new QHBoxLayout;
  auto* save = new QPushButton("Save as Defaults");
  auto* load = new QPushButton("Load Defaults");
  defaults->addWidget(save);
  defaults->addWidget(load);
  defaults->addStretch();
  layout->addLayout(defaults);
  ProblemLine(layout);
  // Shows a message box only when an action returned a reason.
  const auto tell = [this](const std::optional<std::string>& problem) {
    if (problem) QMessageBox::critical(this, "Error!", QString::fromStdString(*problem));
  };
  connect(save, &QPushButton::clicked, this, [this, tell] { tell(SaveDefaults()); });
  connect(load, &QPushButton::clicked, this, [this, tell] { tell(LoadDefaults()); });
  OkCancel(this, layout);
  Fill();
}

void CGraphOptionsDlg::Fill() {
  Check(type, copy_.graphType);
  title->setChecked(copy_.showTitle != 0);
  labels->setChecked(copy_.showAxisLabels != 0);
  scales->setChecked(copy_.showScales != 0);
  tabs->setChecked(copy_.showTabs != 0);
  tabsX->setText(QString::number(copy_.tabsX));
  tabsY->setText(QString::number(copy_.tabsY));
}

bool CGraphOptionsDlg::ReadControls() {
  bool okX = false, okY = false;
  const int x = tabsX->text().toInt(&okX);
  const int y = tabsY->text().toInt(&okY);
  // Both counts are checked before copy_ is touched, so a refusal leaves it unchanged; the focus
  // goes to the Y box only when X is valid.
  if (!okX || !okY || x < 1 || y < 1) {
    ShowProblem(this, "Enter a positive integer.");
    (okX && x >= 1 ? tabsY : tabsX)->setFocus();
    return false;
  }
  if (type->checkedId() >= 0) copy_.graphType = type->checkedId();
  copy_.showTitle = title->isChecked();
  copy_.showAxisLabels = labels->isChecked();
  copy_.showScales = scales->isChecked();
  copy_.showTabs = tabs->isChecked();
  copy_.tabsX = x;
  copy_.tabsY = y;
  return true;
}

void CGraphOptionsDlg::accept() {
  if (!ReadControls()) return;
  options_ = copy_;
  QDialog::accept();
}

std::optional<std::string> CGraphOptionsDlg::SaveDefaults() {
  // The boxes are read first, so the file gets what is on screen; a refusal here also shows the
  // problem line.
  if (!ReadControls()) return std::string("The numbers of tabs must be whole numbers above 0.");
  std::string error;
  // Save reports a failure by a non-zero result and puts its text in `error`.
  if (copy_.Save(defaultsFile, &error) != 0) return "Cannot save " + defaultsFile + ": " + error;
  return std::nullopt;
}

std::optional<std::string> CGraphOptionsDlg::LoadDefaults() {
  // Loading into a copy means a failed read leaves copy_ and the boxes as they were; options_
  // still changes only on OK.
  OptionsGraph loaded = copy_;
  std::string error;
  if (loaded.Load(defaultsFile, &error) != 0) return "Cannot read " + defaultsFile + ": " + error;
  copy_ = loaded;
  Fill();
  return std::nullopt;
}

CSetScalDlg::CSetScalDlg(OptionsGraph& options, const Distribution& histogram, QWidget* parent)
    : QDialog(parent), options_(options), histogram_(histogram), copy_(options) {
  setWindowTitle("User Defined Scales");
  auto* layout = new QVBoxLayout(this);
  // The y limits fill the Vertical row, the x limits the Horizontal row and the bins the By Index
  // row.
  ScaleBoxes(layout, {&yMinimum, &yMaximum, &xMinimum, &xMaximum, &firstBin, &endBin},
             [this](QLineEdit* box) { Left(box); });
  OkCancel(this, layout);
  Fill();
}

void CSetScalDlg::Fill() {
  yMinimum->setText(Number(copy_.yMinimum));
  yMaximum->setText(Number(copy_.yMaximum));
  xMinimum->setText(Number(copy_.xMinimum));
  xMaximum->setText(Number(copy_.xMaximum));
  firstBin->setText(QString::number(copy_.firstBin));
  endBin->setText(QString::number(copy_.endBin));
}

void CSetScalDlg::Left(QLineEdit* box) {
  const double value = NumberOrZero(box->text().toStdString().c_str());
  // Each box sets its own field and the one tied to it: a first bin of 3 also moves xMinimum to
  // bin 3's position, and an xMinimum also sets firstBin. Bin boxes are truncated to whole
  // numbers, and unreadable text counts as 0.
  if (box == endBin) SetEndBin(copy_, histogram_, static_cast<int>(value));
  if (box == firstBin) SetFirstBin(copy_, histogram_, static_cast<int>(value));
  if (box == xMaximum) SetXMaximum(copy_, histogram_, value);
  if (box == xMinimum) SetXMinimum(copy_, histogram_, value);
  if (box == yMinimum) copy_.yMinimum = value;
  if (box == yMaximum) copy_.yMaximum = value;
  // Refilling every box shows the partner's new value.
  Fill();
}

void CSetScalDlg::accept() {
  // The box being edited reports its change first.
  if (auto* box = qobject_cast<QLineEdit*>(focusWidget())) Left(box);
  options_ = copy_;
  QDialog::accept();
}

Scale_Dlg::Scale_Dlg(double x, double z, int width, int height, QWidget* parent)
    : QDialog(parent), width_(width), height_(height) {
  setWindowTitle("User Defined Scale");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  xAxis = new QLineEdit(Number(x));
  zAxis = new QLineEdit(Number(z));
  keepAspect = new QCheckBox("Maintain Aspect Ratio");
  keepAspect->setChecked(true);
  form->addRow("X-Axis (nm):", xAxis);
  form->addRow("Z-Axis (nm):", zAxis);
  form->addRow(keepAspect);
  layout->addLayout(form);
  OkCancel(this, layout);
  // textEdited comes only from typing, not from setText, so the partner box is set without a round
  // trip, and adjusting_ blocks any re-entry anyway. With a 400 × 300 picture, typing 1000 for X
  // sets Z to 750.
  connect(xAxis, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!keepAspect->isChecked() || adjusting_) return;
    adjusting_ = true;
    zAxis->setText(Number(ZForX(NumberOrZero(text.toStdString().c_str()), width_, height_)));
    adjusting_ = false;
  });
  connect(zAxis, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!keepAspect->isChecked() || adjusting_) return;
    adjusting_ = true;
    xAxis->setText(Number(XForZ(NumberOrZero(text.toStdString().c_str()), width_, height_)));
    adjusting_ = false;
  });
}

// Read from the box at call time, so text that is not a number gives 0.
double Scale_Dlg::X() const {
  return NumberOrZero(xAxis->text().toStdString().c_str());
}

double Scale_Dlg::Z() const {
  return NumberOrZero(zAxis->text().toStdString().c_str());
}

Zoom_dlg::Zoom_dlg(double zoomIn, QWidget* parent) : QDialog(parent), zoom(zoomIn) {
  setWindowTitle("User Defined Zoom");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  zoomBox = new QLineEdit(Number(zoom));
  form->addRow("Zoom:", zoomBox);
  layout->addLayout(form);
  ProblemLine(layout);
  OkCancel(this, layout);
}

void Zoom_dlg::accept() {
  bool ok = false;
  const double value = zoomBox->text().toDouble(&ok);
  // The negated comparison refuses NaN as well as zero and negatives.
  if (!ok || !(value > 0)) {
    ShowProblem(this, "Enter a number above 0.");
    zoomBox->setFocus();
    zoomBox->selectAll();
    return;
  }
  // zoom keeps the value given to the constructor until a change is accepted.
  zoom = value;
  QDialog::accept();
}

// The dialog edits only its own `scales`, where the result is left after OK.
COldSetScalDlg::COldSetScalDlg(const Scales& scalesIn, double extent, double count, QWidget* parent)
    : QDialog(parent), scales(scalesIn), extent_(extent), count_(count) {
  setWindowTitle("User Defined Scales");
  auto* layout = new QVBoxLayout(this);
  ScaleBoxes(layout, {&yMinimum, &yMaximum, &xMinimum, &xMaximum, &firstIndex, &endIndex},
             [this](QLineEdit* box) { Left(box); });
  OkCancel(this, layout);
  Fill();
}

void COldSetScalDlg::Fill() {
  yMinimum->setText(Number(scales.yMinimum));
  yMaximum->setText(Number(scales.yMaximum));
  xMinimum->setText(Number(scales.xMinimum));
  xMaximum->setText(Number(scales.xMaximum));
  firstIndex->setText(QString::number(scales.first));
  endIndex->setText(QString::number(scales.end));
}

void COldSetScalDlg::Left(QLineEdit* box) {
  const double value = NumberOrZero(box->text().toStdString().c_str());
  if (box == endIndex) {
    scales.end = static_cast<int>(value);
    // With 100 points over an extent of 50, an end index of 40 gives an xMaximum of 20; the limits
    // are stored as float.
    scales.xMaximum = static_cast<float>(IndexToExtent(scales.end, count_, extent_));
  } else if (box == firstIndex) {
    scales.first = static_cast<int>(value);
    scales.xMinimum = static_cast<float>(IndexToExtent(scales.first, count_, extent_));
  } else if (box == xMaximum) {
    scales.xMaximum = static_cast<float>(value);
    scales.end = ExtentToIndex(value, count_, extent_);
  } else if (box == xMinimum) {
    scales.xMinimum = static_cast<float>(value);
    scales.first = ExtentToIndex(value, count_, extent_);
  } else if (box == yMinimum) {
    scales.yMinimum = static_cast<float>(value);
  } else if (box == yMaximum) {
    scales.yMaximum = static_cast<float>(value);
  }
  Fill();
}

void COldSetScalDlg::accept() {
  // The box still holding the focus reports its change before the dialog closes.
  if (auto* box = qobject_cast<QLineEdit*>(focusWidget())) Left(box);
  QDialog::accept();
}

CDEpos_Dlg::CDEpos_Dlg(const Options& options, int yDivisions, int zDivisions, QWidget* parent)
    : QDialog(parent), options_(options) {
  setWindowTitle("Energy by Position Distribution Options");
  // Deleted on close, so its settings go out through the apply callback when Apply or a plane
  // arrow is used.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  simulated = new QCheckBox("Display Simulated Data");
  layers = new QCheckBox("Display Layers");
  interpolated = new QCheckBox("Set EquiEnergy Lines to Interpolated Positions");
  sum = new QCheckBox("Sum Over the Projected Axes");
  for (QCheckBox* box : {simulated, layers, interpolated, sum}) layout->addWidget(box);
  projection = Radios(this, layout, "Projection", {"XZ", "XY"});
  auto* form = new QFormLayout;
  yPlane = new QSpinBox;
  zPlane = new QSpinBox;
  // The planes run from 0 to one less than the divisions, and stay at 0 when there are none.
  yPlane->setRange(0, std::max(0, yDivisions - 1));
  zPlane->setRange(0, std::max(0, zDivisions - 1));
  form->addRow("Y Plane:", yPlane);
  form->addRow("Z Plane:", zPlane);
  diffusion = new QCheckBox("Carrier diffusion");
  diffusionLength = new QLineEdit(Number(options.diffusionLength));
  diffusionLength->setValidator(new QDoubleValidator(1e-3, 1e9, 6, diffusionLength));
  surfaceFactor = new QLineEdit(Number(options.surfaceFactor));
  surfaceFactor->setValidator(new QDoubleValidator(-1.0, 1.0, 6, surfaceFactor));
  form->addRow(diffusion);
  form->addRow("Diffusion length (nm):", diffusionLength);
  form->addRow("Surface factor:", surfaceFactor);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close);
  layout->addWidget(buttons);
  const std::array<int, 7>& e = options.energyByPosition;
  simulated->setChecked(e[0] != 0);
  layers->setChecked(e[1] != 0);
  interpolated->setChecked(e[2] != 0);
  sum->setChecked(e[3] != 0);
  Check(projection, e[4]);
  // The values are set before valueChanged is connected, so filling the dialog does not call
  // apply.
  yPlane->setValue(e[5]);
  zPlane->setValue(e[6]);
  diffusion->setChecked(options.diffusionEnabled != 0);
  const auto applyNow = [this] {
    if (apply) apply(Read());
  };
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, applyNow);
  connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::close);
  // A plane changed with its arrows shows at once.
  connect(yPlane, &QSpinBox::valueChanged, this, applyNow);
  connect(zPlane, &QSpinBox::valueChanged, this, applyNow);
}

CDEpos_Dlg::Options CDEpos_Dlg::Read() const {
  // Read starts from the options passed to the constructor, so fields the dialog does not show
  // keep those values.
  Options options = options_;
  std::array<int, 7>& e = options.energyByPosition;
  e[0] = simulated->isChecked();
  e[1] = layers->isChecked();
  e[2] = interpolated->isChecked();
  e[3] = sum->isChecked();
  // With no projection checked, 0 is stored.
  e[4] = std::max(0, projection->checkedId());
  e[5] = yPlane->value();
  e[6] = zPlane->value();
  options.diffusionEnabled = diffusion->isChecked();
  bool ok = false;
  const double length = diffusionLength->text().toDouble(&ok);
  // A length that is not a number above 0, or a factor outside −1 … 1, leaves the constructor's
  // value rather than the last one applied.
  if (ok && length > 0) options.diffusionLength = length;
  const double factor = surfaceFactor->text().toDouble(&ok);
  if (ok && factor >= -1 && factor <= 1) options.surfaceFactor = factor;
  return options;
}
