/*
 * Lays out the About dialog. The program icon is shown at 48×48 beside a word-wrapped rich-text
 * label filled from the build constants and the build stamp. Below them is a single OK button that
 * accepts the dialog.
 */
#include "windows/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "windows/BuildInfo.h"
#include "windows/CMainFrame.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kAboutCaption);
  // Widgets created here without a parent are reparented when they are added to the layouts, so
  // the dialog ends up owning all of them.
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(CommandIcon(0).pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  // The arg call fills %1 to %3 in order: the program line, the release month and the stamp from
  // BuildStamp's defaults.
  auto* text = new QLabel(
      QString("<b>%1</b><br>%2<br><br>"
              "Monte Carlo simulation of electron trajectories in solids.<br><br>"
              "The results are predictions of a statistical model with published physical "
              "models and their approximations; they are no substitute for measurement and come "
              "with no warranty of accuracy or fitness for any purpose.<br><br>"
              "This program uses the Boost C++ Libraries (Boost.Log, Boost.Filesystem, "
              "Boost.Regex), distributed under the Boost Software License, and the Qt "
              "toolkit.<br><br>Build %3")
          .arg(kAboutProgramLine, kAboutReleaseMonth, QString::fromStdString(BuildStamp())));
  text->setObjectName("aboutText");
  text->setWordWrap(true);
  text->setMinimumWidth(380);
  // Stretch 1 gives the label all spare width, while the icon keeps its pixmap size.
  top->addWidget(text, 1);
  layout->addLayout(top);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
