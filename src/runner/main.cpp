// rozudorod-run: the headless runner. Each command lives in its own file and joins the command
// line here; this file only parses it and turns the outcome into an exit code.
#include <unistd.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "boost_logging/Logging.h"
#include "runner/CommandLine.h"
#include "runner/DemoCommand.h"
#include "runner/ExportCommand.h"
#include "runner/InfoCommand.h"
#include "runner/NewCommand.h"
#include "runner/RunCommand.h"

int main(int argc, char** argv) {
  // Runners side by side in one folder (GNU Parallel, a job array) keep separate logs.
  quorel::logging::SetLogFileStem("rozudorod-run_" + std::to_string(::getpid()));
  CLI::App app(
      "rozudorod-run: Quorel's headless runner. Writes settings files, runs them, and "
      "reads and exports their results. Exit codes: 0 done, 1 a file could not be read "
      "or written (or an invalid sample), 2 a bad option, 130/143 a run interrupted by "
      "SIGINT/SIGTERM after writing its backup.",
      "rozudorod-run");
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(1);
  app.footer("Each command has its own --help, e.g. rozudorod-run new --help.");
  const std::vector<RunnerCommand> commands = {AddNewCommand(app), AddRunCommand(app),
                                               AddInfoCommand(app), AddExportCommand(app),
                                               AddDemoCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    std::string message = error.what();
    for (const char* said : {"The following arguments were not expected: ",
                             "The following argument was not expected: "}) {
      if (message.rfind(said, 0) == 0)
        message = "unknown option or argument " + message.substr(std::string(said).size());
    }
    if (message.rfind("A subcommand is required", 0) == 0 || argc < 2) {
      message = argc >= 2 && argv[1][0] != '-'
                    ? std::string("unknown command \"") + argv[1] +
                          "\": give new, run, info, export or demo (rozudorod-run --help)"
                    : "give a command: new, run, info, export or demo (rozudorod-run --help)";
    }
    Complain(message);
    return kExitBadOption;
  }
  for (const RunnerCommand& command : commands) {
    if (command.app->parsed()) return Guarded(command.run);
  }
  return kExitBadOption;
}
