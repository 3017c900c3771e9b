#pragma once

#include "runner/CommandLine.h"

/// `rozudorod-run info FILE [--json]`: prints a file's settings, sample and points (0 printed,
/// 1 an unreadable or damaged file, which shows what could be read, 2 bad options).
RunnerCommand AddInfoCommand(CLI::App& runner);
