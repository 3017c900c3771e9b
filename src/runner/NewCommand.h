#pragma once

/// `rozudorod-run new OUT.sim [options]`: writes a settings file built from the options.
/// Returns the exit code (0 written, 1 invalid sample or write failure, 2 bad options).
int NewCommand(int argc, char** argv);
