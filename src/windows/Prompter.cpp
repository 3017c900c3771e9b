/*
 * Implements the Prompter interface with modal Qt dialogs parented to one widget. Filters in the
 * "Name|patterns||" form pass through DialogFilters and are joined for QFileDialog, and default
 * extensions lose their leading dot. Each chooser reports cancellation as an empty string or empty
 * list. Settings pages go to Layer_dlg for the sample page and to ShowSettingsDialog for the rest.
 */
#include "windows/Prompter.h"

#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QStringList>
#include <QTreeView>

#include "dialogs/Layer_dlg.h"
#include "dialogs/SettingsDialogs.h"
#include "windows/DocumentRules.h"

namespace {

QString Filters(const std::string& filter) {
  QStringList list;
  for (const std::string& one : DialogFilters(filter)) list << QString::fromStdString(one);
  // ";;" separates name filters in a QFileDialog filter string.
  return list.join(";;");
}

QString Suffix(const std::string& defaultExtension) {
  QString suffix = QString::fromStdString(defaultExtension);
  // The suffix is passed without its dot: ".sim" becomes "sim".
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  return suffix;
}

}  // namespace

void DialogPrompter::Tell(const std::string& text, const std::string& caption, MessageIcon icon) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  // MessageIcon::None leaves the box without an icon.
  switch (icon) {
    case MessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::None:
      break;
  }
  box.exec();
}

bool DialogPrompter::Ask(const std::string& text, const std::string& caption) {
  // Yes is the default button; any result other than Yes gives false.
  return QMessageBox::question(parent_, QString::fromStdString(caption),
                               QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

std::string DialogPrompter::OpenFile(const std::string& filter,
                                     const std::string& defaultExtension) {
  QFileDialog dialog(parent_, "Open");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(Filters(filter));
  dialog.setDefaultSuffix(Suffix(defaultExtension));
  // A rejected dialog or an empty selection gives "", the cancellation value the interface
  // promises.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

std::vector<std::string> DialogPrompter::OpenFiles(const std::string& filter,
                                                   const std::string& defaultExtension) {
  QFileDialog dialog(parent_, "Batch Processing Files");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(Filters(filter));
  dialog.setDefaultSuffix(Suffix(defaultExtension));
  std::vector<std::string> files;
  // Files come back in the order selectedFiles lists them; a rejected dialog gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
  return files;
}

std::vector<std::string> DialogPrompter::Folders() {
  // The platform's folder picker takes one folder; the toolkit's own dialog takes several.
  QFileDialog dialog(parent_, "Batch Processing Folders");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // The toolkit's own dialog is needed: the list and tree views searched for below are its
  // children, and switching them to extended selection lets several folders be picked at once.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  for (auto* view : dialog.findChildren<QListView*>())
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (auto* view : dialog.findChildren<QTreeView*>())
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  std::vector<std::string> folders;
  if (dialog.exec() != QDialog::Accepted) return folders;
  for (const QString& folder : dialog.selectedFiles()) folders.push_back(folder.toStdString());
  return folders;
}

std::string DialogPrompter::SaveFile(const std::string& filter, const std::string& defaultExtension,
                                     const std::string& suggested) {
  QFileDialog dialog(parent_, "Save As");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Filters(filter));
  dialog.setDefaultSuffix(Suffix(defaultExtension));
  // An empty suggestion leaves the dialog's own starting name.
  if (!suggested.empty()) dialog.selectFile(QString::fromStdString(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

int DialogPrompter::SettingsPage(int page, Simulation& simulation, const WizardNavigator* wizard) {
  if (page == SamplePage) {
    Layer_dlg dialog(simulation, *this, wizard, parent_);
    dialog.exec();
    // Only the sample page uses Layer_dlg; in the wizard its answer is the dialog's Step.
    return wizard != nullptr ? dialog.Step() : 1;
  }
  // Every other page number goes to ShowSettingsDialog with the same simulation, prompter, wizard
  // and parent.
  return ShowSettingsDialog(page, simulation, *this, wizard, parent_);
}
