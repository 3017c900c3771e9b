#pragma once

#include "runner/CommandLine.h"

/// `rozudorod-run new OUT.sim [options]`: writes a settings file built from the options
/// (0 written, 1 invalid sample or write failure, 2 bad options or an existing file without
/// --force).
RunnerCommand AddNewCommand(CLI::App& runner);
