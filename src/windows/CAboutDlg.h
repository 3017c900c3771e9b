#pragma once

#include <QDialog>

/// "About winquorel": the program line, its release, what its results are worth and whose
/// libraries it uses.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
