#pragma once

#include "runner/CommandLine.h"

/// `rozudorod-run export FILE --point I WHAT --out PATH [--format text|csv|json]`: writes one
/// result of point I (from 0). WHAT: `histogram:TITLE`, `xray:SYMBOL`, `xray-radial:SYMBOL`,
/// `depos`, `be-by-position` or `trajectories` (0 written, 1 unreadable file, missing result or
/// failed write, 2 bad options or an existing output without --force).
RunnerCommand AddExportCommand(CLI::App& runner);
