#pragma once

#include <QApplication>

#include <memory>

#include "windows/CommandLineInfo.h"

class CMainFrame;
class CRozudorodDoc;
class DialogPrompter;

// The application: its start-up sequence sets up logging, reads the command line, registers the
// file types, builds the document and the main frame, and opens a file or starts a batch named
// on the command line.
class CRozudorodApp : public QApplication {
  Q_OBJECT
 public:
  CRozudorodApp(int& argc, char** argv);
  ~CRozudorodApp() override;

  /// The start-up sequence; false ends the program.
  bool InitInstance();

  CMainFrame* MainFrame() const { return frame_.get(); }
  CRozudorodDoc* Document() const { return document_.get(); }
  const QuorelCommandLineInfo& CommandLine() const { return commandLine_; }

 private:
  QuorelCommandLineInfo commandLine_;
  std::unique_ptr<DialogPrompter> prompter_;
  std::unique_ptr<CRozudorodDoc> document_;
  std::unique_ptr<CMainFrame> frame_;
};
