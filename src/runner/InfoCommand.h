#pragma once

/// `rozudorod-run info FILE [--json]`: prints a file's settings, sample and points.
/// Returns the exit code (0 printed, 1 unreadable file, 2 bad options).
int InfoCommand(int argc, char** argv);
