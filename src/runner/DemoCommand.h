#pragma once

#include "runner/CommandLine.h"

/// `rozudorod-run demo [options]`: tracks electrons through a built-in sample (a 50 nm gold
/// film on silicon) and prints what happened; nothing is saved.
RunnerCommand AddDemoCommand(CLI::App& runner);
