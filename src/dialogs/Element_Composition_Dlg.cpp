/*
 * Builds the composition editor for one region and wires every widget to a CompositionEditing
 * object that holds the working copy. Each user edit goes to editing_ first, and then FillList and
 * ShowDensity redraw the element table, the density and both checkboxes from it, so the widgets
 * follow editing_ rather than the reverse. The filling_ flag silences the table's cellChanged
 * signal while FillList rebuilds the rows. Every way of closing ends in done, which applies the
 * edit to the region only when editing_ reports no problem.
 */
#include "dialogs/Element_Composition_Dlg.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fstream>

#include "models/Element.h"
#include "simulation/record/Region.h"
#include "windows/Prompter.h"

namespace {

// Draws a 16-pixel round badge: green and blank for a known element, red with a "?" otherwise.
// FillList counts an element as known when its density is not -1.
QIcon ElementIcon(bool known) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(known ? QColor(60, 140, 90) : QColor(200, 50, 40));
  painter.drawEllipse(QRectF(2, 2, 12, 12));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, known ? "" : "?");
  return QIcon(pixmap);
}

// Fixed-point text with the given number of decimals, e.g. Fixed(2.2, 5) gives "2.20000".
QString Fixed(double value, int digits) {
  return QString::number(value, 'f', digits);
}

}  // namespace

Element_Composition_Dlg::Element_Composition_Dlg(Region& region, const Simulation& simulation,
                                                 Prompter& prompter, QWidget* parent)
    : QDialog(parent), editing_(region, simulation), prompter_(prompter) {
  // The path is set before the completer block below opens the file to read the library's names.
  library = CompositionLibraryPath();
  setWindowTitle("Layer Chemical Composition");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(QString::fromStdString(editing_.name));
  formula_ = new QLineEdit(QString::fromStdString(editing_.formula));
  formula_->setMaxLength(static_cast<int>(kLongestFormula));
  formula_->setPlaceholderText("e.g. SiO2, Al2O3, CaCO3");
  density_ = new QLineEdit;
  // The box accepts numbers from 0 to 1e50 with up to six decimals, in scientific notation.
  auto* validator = new QDoubleValidator(0.0, 1e50, 6, density_);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  density_->setValidator(validator);
  auto* densityRow = new QHBoxLayout;
  densityRow->addWidget(density_);
  densityRow->addWidget(new QLabel("g/cm³"));
  userDensity_ = new QCheckBox("User Defined Density");
  userDensity_->setChecked(editing_.userDefinedDensity);
  userFractions_ = new QCheckBox("User Defined Distributions");
  userFractions_->setChecked(editing_.userDefinedFractions);
  form->addRow("Name:", name_);
  form->addRow("Composition:", formula_);
  form->addRow("Density:", densityRow);
  form->addRow(userDensity_);
  form->addRow(userFractions_);
  layout->addLayout(form);

  list_ = new QTableWidget(0, 4);
  list_->setHorizontalHeaderLabels({"Element", "Z", "Weight Fraction", "Atomic Fraction"});
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  list_->setMinimumSize(460, 160);
  layout->addWidget(list_);

  auto* buttons = new QHBoxLayout;
  autoComplete_ = new QPushButton("Auto-Complete Element Fractions");
  // Starts disabled. A click in the Element column (column 0) enables it, a click in any other
  // column disables it, and pressing it disables it again.
  autoComplete_->setEnabled(false);
  addToLibrary_ = new QPushButton("Add to Library");
  auto* doneButton = new QPushButton("Done");
  doneButton->setDefault(true);
  buttons->addWidget(autoComplete_);
  buttons->addWidget(addToLibrary_);
  buttons->addStretch();
  buttons->addWidget(doneButton);
  layout->addLayout(buttons);

  // Names of the library complete what is typed in the name box.
  std::ifstream in(library);
  QStringList names;
  for (const std::string& known : LibraryNames(in)) names << QString::fromStdString(known);
  auto* completer = new QCompleter(names, name_);
  // Completion matches names with their exact letter case.
  completer->setCaseSensitivity(Qt::CaseSensitive);
  name_->setCompleter(completer);

  // textChanged also fires when code calls setText, so any change of the name, typed or not,
  // triggers a library lookup in NameChanged.
  connect(name_, &QLineEdit::textChanged, this, [this] { NameChanged(); });
  // textEdited fires only on typing, so the setText in NameChanged does not re-parse the formula.
  // ShowDensity then sets both checkboxes from editing_'s own flags.
  connect(formula_, &QLineEdit::textEdited, this, [this](const QString& text) {
    editing_.SetFormula(text.toStdString());
    userFractions_->setChecked(false);
    FillList();
    ShowDensity();
  });
  // Text that is not a number leaves the stored density unchanged, but the user density box is
  // still checked. The box is not refilled here, so the user's typing is not overwritten.
  connect(density_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) editing_.TypeDensity(value);
    userDensity_->setChecked(true);
  });
  // clicked fires only on user clicks, not on the setChecked calls in ShowDensity, so updating the
  // boxes does not loop back into editing_.
  connect(userDensity_, &QCheckBox::clicked, this, [this](bool on) {
    editing_.SetUserDefinedDensity(on);
    ShowDensity();
  });
  connect(userFractions_, &QCheckBox::clicked, this, [this](bool on) {
    editing_.SetUserDefinedFractions(on);
    FillList();
    ShowDensity();
  });
  connect(list_, &QTableWidget::cellChanged, this, &Element_Composition_Dlg::CellChanged);
  connect(list_, &QTableWidget::cellClicked, this,
          [this](int, int column) { autoComplete_->setEnabled(column == 0); });
  connect(autoComplete_, &QPushButton::clicked, this, [this] {
    autoComplete_->setEnabled(false);
    editing_.AutoComplete(list_->currentRow());
    FillList();
    ShowDensity();
  });
  connect(addToLibrary_, &QPushButton::clicked, this, [this] {
    editing_.name = name_->text().toStdString();
    editing_.formula = formula_->text().toStdString();
    // AddToLibrary returns a reason on failure. A duplicate name is reported under the
    // kCompositionFound caption, and any other failure under "Library".
    if (auto problem = editing_.AddToLibrary(library)) {
      prompter_.Tell(*problem,
                     *problem == "Composition Already Exists." ? kCompositionFound : "Library",
                     MessageIcon::Error);
    }
  });
  connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);

  FillList();
  ShowDensity();
  (editing_.userDefinedFractions ? name_ : formula_)->setFocus();
  (editing_.userDefinedFractions ? name_ : formula_)->selectAll();
}

// Rebuilds every row from the edited region. The Symbol and Z cells are read-only, and the two
// fraction cells show six decimals and can be edited. filling_ keeps the setItem calls from
// reaching CellChanged.
void Element_Composition_Dlg::FillList() {
  filling_ = true;
  Region& region = editing_.Edited();
  list_->setRowCount(static_cast<int>(region.elements.size()));
  int row = 0;
  for (const Element_Info& element : region.elements) {
    const bool known = element.density != -1.0;
    auto* symbol = new QTableWidgetItem(ElementIcon(known), element.symbol.data());
    symbol->setFlags(symbol->flags() & ~Qt::ItemIsEditable);
    auto* z = new QTableWidgetItem(QString::number(element.z));
    z->setFlags(z->flags() & ~Qt::ItemIsEditable);
    list_->setItem(row, 0, symbol);
    list_->setItem(row, 1, z);
    list_->setItem(row, 2, new QTableWidgetItem(Fixed(element.weightFraction, 6)));
    list_->setItem(row, 3, new QTableWidgetItem(Fixed(element.atomicFraction, 6)));
    ++row;
  }
  filling_ = false;
}

// Shows the density with five decimals, e.g. 2.65 as "2.65000", and resyncs both checkboxes, whose
// flags editing_ may change during any edit.
void Element_Composition_Dlg::ShowDensity() {
  density_->setText(Fixed(editing_.density, 5));
  userDensity_->setChecked(editing_.userDefinedDensity);
  userFractions_->setChecked(editing_.userDefinedFractions);
}

// Text that is not a number is dropped: FillList rewrites the cell from editing_, which is left
// unchanged.
void Element_Composition_Dlg::CellChanged(int row, int column) {
  if (filling_ || (column != WeightColumn && column != AtomicColumn)) return;
  bool ok = false;
  const double value = list_->item(row, column)->text().toDouble(&ok);
  if (ok && column == WeightColumn) editing_.EditWeight(row, value);
  if (ok && column == AtomicColumn) editing_.EditAtomic(row, value);
  FillList();
  ShowDensity();
}

// Looks the typed name up in the library. The record is taken only on a match, and, when the
// region already has elements, only if the user agrees to replace them. The formula box is set
// with setText, so the formula handler does not run again.
void Element_Composition_Dlg::NameChanged() {
  editing_.name = name_->text().toStdString();
  const auto record = editing_.FindInLibrary(library);
  if (!record) return;
  if (!editing_.Edited().elements.empty() && !prompter_.Ask(kReplaceQuestion, kCompositionFound))
    return;
  editing_.TakeFromLibrary(*record);
  formula_->setText(QString::fromStdString(editing_.formula));
  FillList();
  ShowDensity();
}

// Handles every close route. The requested result is ignored and the dialog always ends as
// Accepted, but only after editing_.Problem() finds nothing; otherwise the reason is shown and the
// dialog stays open.
void Element_Composition_Dlg::done(int result) {
  // Escape and the close box close as "Done" does: only with a composition that can be used.
  (void)result;
  // The name is read from the box so that Problem and Apply see exactly what is shown.
  editing_.name = name_->text().toStdString();
  if (auto problem = editing_.Problem()) {
    prompter_.Tell(*problem, kCompositionError, MessageIcon::Error);
    return;
  }
  editing_.Apply();
  QDialog::done(QDialog::Accepted);
}
