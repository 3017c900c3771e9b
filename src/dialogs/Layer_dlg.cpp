/*
 * Runs the layer editor: a File and Edit menu for sample files and the layer clipboard, a table of
 * layers, add, remove and composition buttons, a group choosing the sample kind, and either wizard
 * buttons or a single Done button. A layer-editing object (editing_) holds all state; each action
 * calls it and then FillList redraws the table from editing_.Rows(). ReadControls copies the kind,
 * substrate and grain thickness into editing_ and runs before every action that depends on them.
 * All closing goes through Close, which records the wizard step and refuses to close while
 * editing_.Finish() reports a problem, unless the step is Cancel.
 */
#include "dialogs/Layer_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "boost_logging/Logging.h"
#include "dialogs/Element_Composition_Dlg.h"
#include "display/CDisplay.h"
#include "display/TrajectoryGeometry.h"
#include "simulation/record/simul.h"
#include "windows/DocumentRules.h"
#include "windows/Prompter.h"

namespace {

// Draws a 13-pixel square with a black outline, filled with the region colour that the index
// selects.
QIcon ColourIcon(int colourIndex) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(RgbColour(RegionRgb(RegionColour(colourIndex))));
  painter.drawRect(1, 1, 13, 13);
  return QIcon(pixmap);
}

}  // namespace

Layer_dlg::Layer_dlg(Simulation& simulation, Prompter& prompter, const WizardNavigator* wizard,
                     QWidget* parent)
    : QDialog(parent), editing_(simulation), prompter_(prompter) {
  setWindowTitle("Edit Layers");
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  layout->setMenuBar(menu);
  QMenu* file = menu->addMenu("&File");
  file->addAction("&Open...", this, &Layer_dlg::OpenSample);
  file->addAction("&Save", this, &Layer_dlg::SaveSample);
  file->addAction("Save &As...", this, &Layer_dlg::SaveSampleAs);
  file->addSeparator();
  // Exit closes exactly as Done does, with step 0 and the same checks.
  file->addAction("&Exit", this, [this] { Close(0); });
  QMenu* edit = menu->addMenu("&Edit");
  edit->addAction("Cu&t", QKeySequence::Cut, this, &Layer_dlg::CutSelected);
  edit->addAction("&Copy", QKeySequence::Copy, this, &Layer_dlg::CopySelected);
  edit->addAction("&Paste", QKeySequence::Paste, this, &Layer_dlg::Paste);

  list_ = new QTableWidget(0, 2);
  list_->setHorizontalHeaderLabels({"Name", "Thickness (nm)"});
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A cell opens for editing only on a click on an already selected cell or on the edit key. A
  // double-click is left free to open the composition editor from the Name column.
  list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  list_->setMinimumSize(380, 200);
  layout->addWidget(list_);

  auto* commands = new QHBoxLayout;
  auto* add = new QPushButton("Add Layer");
  auto* remove = new QPushButton("Remove Selected Layer");
  auto* composition = new QPushButton("Composition...");
  commands->addWidget(add);
  commands->addWidget(remove);
  commands->addWidget(composition);
  layout->addLayout(commands);

  auto* kind = new QGroupBox("Sample");
  auto* kindLayout = new QHBoxLayout(kind);
  layers_ = new QRadioButton("Multi-Layer");
  grains_ = new QRadioButton("Grain Boundary");
  substrate_ = new QCheckBox("Use Substrate");
  grainThickness_ = new QLineEdit;
  grainThickness_->setValidator(new QDoubleValidator(0.0, 1e12, 3, grainThickness_));
  kindLayout->addWidget(layers_);
  kindLayout->addWidget(grains_);
  kindLayout->addWidget(substrate_);
  kindLayout->addWidget(new QLabel("Thickness (nm):"));
  kindLayout->addWidget(grainThickness_);
  layout->addWidget(kind);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Each button closes the dialog with its own step, e.g. "Next -->" calls Close(WizardNext),
  // which the caller can read as the wizard's next move.
  const auto button = [&](const char* text, int step) {
    auto* b = new QPushButton(text);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, step] { Close(step); });
    return b;
  };
  // With a wizard, Previous and Next appear only when the navigator allows them, while Finish and
  // Cancel always appear.
  if (wizard != nullptr) {
    if (wizard->HasPrevious()) button("<-- Previous", WizardPrevious);
    if (wizard->HasNext()) button("Next -->", WizardNext)->setDefault(true);
    button("Finish", WizardFinish);
    button("Cancel", WizardCancel);
  } else {
    button("Done", 0)->setDefault(true);
  }
  layout->addLayout(buttons);

  (editing_.kind == GrainBoundary ? grains_ : layers_)->setChecked(true);
  substrate_->setChecked(editing_.useSubstrate);
  // The format keeps 12 significant digits, so the multi-layer value 1e9 shows as "1000000000"
  // rather than in exponent form.
  grainThickness_->setText(QString::number(editing_.grainThickness, 'g', 12));
  grainThickness_->setEnabled(editing_.kind == GrainBoundary);

  // The hook is installed only when it is empty. The default opens a modal composition dialog on
  // the region, checked against the edited simulation.
  if (!editComposition) {
    editComposition = [this](Region& region) {
      Element_Composition_Dlg dialog(region, editing_.Edited(), prompter_, this);
      dialog.exec();
    };
  }
  connect(add, &QPushButton::clicked, this, &Layer_dlg::AddLayer);
  connect(remove, &QPushButton::clicked, this, &Layer_dlg::RemoveSelected);
  // With no selection the button falls back to row 0; an error is shown only when there are no
  // layers at all.
  connect(composition, &QPushButton::clicked, this, [this] {
    const int row = MarkRow();
    if (row < 0 && editing_.Count() == 0) {
      prompter_.Tell(kNoSelectedLayer, kLayerCompositionError, MessageIcon::Error);
      return;
    }
    EditComposition(row < 0 ? 0 : row);
  });
  // Each of these clicks re-reads all three controls and redraws the rows, so the table follows
  // the chosen kind and substrate setting at once.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{layers_, grains_, substrate_}) {
    connect(b, &QAbstractButton::clicked, this, [this] {
      ReadControls();
      FillList();
    });
  }
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int r, int column) {
    if (column == 0) EditComposition(r);
  });
  // A click on a thickness cell replaces the shown text with editing_'s editable text for that row
  // and opens the editor on it directly.
  connect(list_, &QTableWidget::cellClicked, this, [this](int r, int column) {
    if (column == 1 && list_->item(r, 1) != nullptr) {
      list_->item(r, 1)->setText(QString::fromStdString(editing_.ThicknessText(r)));
      list_->editItem(list_->item(r, 1));
    }
  });
  // Ignores three cases: changes made while FillList rebuilds, the Substrate row, and text equal
  // to ThicknessText. The last case includes the setText from the click handler above. A rejected
  // thickness is reported, and FillList puts back the stored value.
  connect(list_, &QTableWidget::cellChanged, this, [this](int r, int column) {
    if (filling_ || column != 1) return;
    const std::string text = list_->item(r, 1)->text().toStdString();
    if (text == "Substrate" || text == editing_.ThicknessText(r)) return;
    if (auto problem = editing_.SetThickness(r, text))
      prompter_.Tell(*problem, "Layer Thickness", MessageIcon::Error);
    FillList();
  });
  FillList();
}

// Rebuilds the whole table from editing_.Rows(). filling_ stops the setItem calls from reaching
// the cellChanged handler.
void Layer_dlg::FillList() {
  filling_ = true;
  const std::vector<LayerRow> rows = editing_.Rows();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const LayerRow& row = rows[static_cast<std::size_t>(r)];
    auto* name =
        new QTableWidgetItem(ColourIcon(row.colourIndex), QString::fromStdString(row.name));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    auto* thickness = new QTableWidgetItem(QString::fromStdString(row.thickness));
    // The substrate row's thickness cannot be edited.
    if (row.thickness == "Substrate") thickness->setFlags(thickness->flags() & ~Qt::ItemIsEditable);
    list_->setItem(r, 0, name);
    list_->setItem(r, 1, thickness);
  }
  filling_ = false;
}

// Used by Close and keyPressEvent so that closing, Delete and Enter wait while a cell is being
// edited.
bool Layer_dlg::EditorOpen() const {
  // The in-place edit box lives in the list's viewport while it is open.
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && list_->viewport()->isAncestorOf(focus);
}

// The set removes duplicates and sorts the rows, e.g. rows selected in the order 3, 1 come back as
// {1, 3}.
std::vector<int> Layer_dlg::SelectedRows() const {
  std::set<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.insert(index.row());
  return {rows.begin(), rows.end()};
}

// Example: the current row is 2 and not selected, and rows {0, 4} are selected, so the result is
// 4. With nothing selected the result is -1.
int Layer_dlg::MarkRow() const {
  // The row the user last chose: the current row when it is selected, else the last selected.
  const int row = list_->currentRow();
  if (row >= 0 && list_->selectionModel()->isRowSelected(row, QModelIndex())) return row;
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? -1 : rows.back();
}

// Multi-layer forces the grain thickness to 1e9 and shows it in the box. For grain boundary, the
// box's value is taken only when it is a number above 0; otherwise the previous thickness stays.
// The box is enabled only for grain boundary.
void Layer_dlg::ReadControls() {
  editing_.kind = grains_->isChecked() ? GrainBoundary : MultiLayer;
  editing_.useSubstrate = substrate_->isChecked();
  if (editing_.kind == MultiLayer) {
    editing_.grainThickness = 1e9;
    grainThickness_->setText("1000000000");
  } else {
    bool ok = false;
    const double value = grainThickness_->text().toDouble(&ok);
    if (ok && value > 0) editing_.grainThickness = value;
  }
  grainThickness_->setEnabled(editing_.kind == GrainBoundary);
}

// The new layer is placed relative to the mark row (-1 when none is chosen), and the row editing_
// returns is selected after the refill.
void Layer_dlg::AddLayer() {
  ReadControls();
  const int row = editing_.AddLayer(MarkRow());
  FillList();
  list_->selectRow(row);
}

// On a problem the table is left as it was.
void Layer_dlg::RemoveSelected() {
  if (auto problem = editing_.Remove(SelectedRows())) {
    prompter_.Tell(*problem, kLayerDeletionError, MessageIcon::Error);
    return;
  }
  FillList();
}

void Layer_dlg::CutSelected() {
  if (auto problem = editing_.Cut(SelectedRows())) {
    prompter_.Tell(*problem, kLayerDeletionError, MessageIcon::Error);
    return;
  }
  FillList();
}

// Copying does not change the layers, so the table is not refilled.
void Layer_dlg::CopySelected() {
  if (auto problem = editing_.Copy(SelectedRows()))
    prompter_.Tell(*problem, kLayerDeletionError, MessageIcon::Error);
}

// The table is refilled only when Paste reports at least one layer inserted.
void Layer_dlg::Paste() {
  ReadControls();
  const int mark = MarkRow();
  if (editing_.Paste(mark) > 0) FillList();
}

// Rows outside the range are ignored. After the editor closes, ConfirmRegionElements checks the
// region against the edited simulation and shows any message. The table is then refilled, since
// the name may have changed.
void Layer_dlg::EditComposition(int row) {
  if (row < 0 || row >= editing_.Count()) return;
  Region& region = editing_.RegionAt(row);
  editComposition(region);
  const ConfirmResult result = ConfirmRegionElements(region, editing_.Edited());
  if (result.message) prompter_.Tell(*result.message, "Error", MessageIcon::Error);
  FillList();
}

// An empty path means the user cancelled the file dialog.
void Layer_dlg::OpenSample() {
  const std::string path = prompter_.OpenFile(kSampleFilter, ".quo");
  if (path.empty()) return;
  if (auto problem = editing_.LoadSample(path)) {
    prompter_.Tell(*problem, kErrorCaption, MessageIcon::Error);
    return;
  }
  FillList();
}

// The controls are read first so the file holds the current kind and grain thickness.
void Layer_dlg::SaveSample() {
  ReadControls();
  if (auto problem = editing_.SaveSample(editing_.sampleFile))
    prompter_.Tell(*problem, kErrorCaption, MessageIcon::Error);
}

void Layer_dlg::SaveSampleAs() {
  const std::string path = prompter_.SaveFile(kSampleFilter, ".quo", editing_.sampleFile);
  if (path.empty()) return;
  editing_.sampleFile = path;
  // A ".sam" ending turns saving into regions only, e.g. "a.sam" sets saveRegions to 1 and the
  // other two flags to 0. Other endings keep the flags as they were.
  if (path.size() > 4 && path.substr(path.size() - 4) == ".sam") {
    Simulation& edited = editing_.Edited();
    edited.saveSettings = 0;
    edited.saveRegions = 1;
    edited.saveTrajectories = 0;
  }
  SaveSample();
}

// Step 0 means Done; the other values are wizard moves. Cancel still reads the controls but skips
// the Finish check. closing_ is set just before the close so that done lets it through.
void Layer_dlg::Close(int step) {
  if (EditorOpen()) {
    // An open edit is committed first (leaving the edit box commits it); the dialog stays.
    list_->setFocus();
    return;
  }
  ReadControls();
  if (step != WizardCancel) {
    if (auto problem = editing_.Finish()) {
      prompter_.Tell(*problem, "Sample Error", MessageIcon::Error);
      return;
    }
  }
  if (editing_.kind == GrainBoundary) {
    QUOREL_LOG(debug) << "grainBoundTotal_Thickness: " << editing_.grainThickness;
  }
  step_ = step;
  closing_ = true;
  QDialog::done(QDialog::Accepted);
}

// Once Close has run, done passes straight through. Before that, any close request goes through
// Close(0) and its checks.
void Layer_dlg::done(int result) {
  // Escape and the close box close as "Done" does.
  if (closing_) {
    QDialog::done(result);
    return;
  }
  Close(0);
}

// Delete and Enter act on the layers only when the table has focus and no cell editor is open;
// otherwise they reach the edit box or the dialog as usual. Enter on an empty table reports an
// error, and otherwise opens the composition of the mark row, or of row 0 when no row is marked.
void Layer_dlg::keyPressEvent(QKeyEvent* event) {
  if (list_->hasFocus() && !EditorOpen()) {
    if (event->key() == Qt::Key_Delete) {
      RemoveSelected();
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (editing_.Count() == 0) {
        prompter_.Tell(kNoSelectedLayer, kLayerCompositionError, MessageIcon::Error);
      } else {
        EditComposition(MarkRow() < 0 ? 0 : MarkRow());
      }
      return;
    }
  }
  QDialog::keyPressEvent(event);
}
