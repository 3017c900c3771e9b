#pragma once

#include "runner/CommandLine.h"

/// `rozudorod-run run FILE.sim|FOLDER... [options]` and `run --resume FILE.quo.bak`: runs each
/// settings file through the run driver and saves its results file beside it (0 all done,
/// 1 a file failed, 2 bad options, 130 / 143 interrupted by SIGINT / SIGTERM after a backup).
RunnerCommand AddRunCommand(CLI::App& runner);
