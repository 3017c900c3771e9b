/*
 * Starts the program. InitInstance logs the build, reads the command line, registers the file
 * types, and then builds the prompter, the document and the main frame, in that order. It then
 * opens the startup file, shows the frame and splash, and starts a batch when one is asked for.
 * The destructor tears the objects down in reverse.
 */
#include "windows/CRozudorodApp.h"

#include <QProcess>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "boost_logging/Logging.h"
#include "simulation/io/ProgramPaths.h"
#include "windows/BuildInfo.h"
#include "windows/CMainFrame.h"
#include "windows/CRozudorodDoc.h"
#include "windows/CSplashWnd.h"
#include "windows/FileTypes.h"
#include "windows/Prompter.h"

CRozudorodApp::CRozudorodApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kApplicationTitle);
  setApplicationDisplayName("Quorel");
  setDesktopFileName("rozudorod");
}

CRozudorodApp::~CRozudorodApp() {
  // The frame holds references to the document, so it must go before the document does.
  frame_.reset();
  document_.reset();
}

bool CRozudorodApp::InitInstance() {
  // The path is cut to at most 4096 characters before it is logged or used for registration.
  const std::string programPath = applicationFilePath().toStdString().substr(0, 4096);
  { QUOREL_LOG(info) << "Start logging application"; }
  { QUOREL_LOG(info) << "Program path: " << programPath; }
  { QUOREL_LOG(info) << "Program version: " << kProgramVersion; }
  { QUOREL_LOG(info) << "Build: " << BuildStamp(); }
  { QUOREL_LOG(info) << "Build compiler: " << CompilerDescription(); }

  std::vector<std::string> arguments;
  const QStringList all = QApplication::arguments();
  // Index 0 is the program itself, so only the real arguments are passed to Parse.
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  commandLine_.Parse(arguments);
  CSplashWnd::EnableSplashScreen(commandLine_.showSplash);

  // The file types open with this program, for the current user; a failure is not an error.
  const std::string icons = (ProgramDirectory() / "icons").string();
  // The system caches are refreshed only when registration reports a positive count. Each tool
  // runs detached, and only if it is found on the search path.
  if (RegisterFileTypes(UserDataFolder(), programPath, icons) > 0) {
    const std::string data = UserDataFolder().string();
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty())
      QProcess::startDetached("update-mime-database", {QString::fromStdString(data + "/mime")});
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty())
      QProcess::startDetached("update-desktop-database",
                              {QString::fromStdString(data + "/applications")});
  }

  prompter_ = std::make_unique<DialogPrompter>(nullptr);
  document_ = std::make_unique<CRozudorodDoc>(*prompter_);
  frame_ = std::make_unique<CMainFrame>(*document_, *prompter_);
  prompter_->SetParent(frame_.get());

  // The document opens the file the command line names (the whole tail after the program).
  std::string commandLine = programPath;
  // This rebuilds one command-line string, the program path followed by each argument after a
  // space, for StartupFileName to pick the file from.
  for (const std::string& argument : arguments) commandLine += " " + argument;
  document_->OpenStartupFile(StartupFileName(commandLine, programPath));

  frame_->show();
  CSplashWnd::ShowSplashScreen(frame_.get());
  frame_->setWindowTitle(kProgramTitle);

  // The batch starts only after any startup file has been opened and the frame is visible.
  if (commandLine_.batchMode) document_->StartBatch(commandLine_.batchFiles);
  return true;
}
