#pragma once

/// `rozudorod-run export FILE --point I WHAT --out PATH`: writes one result of point I (from 0)
/// as text. WHAT: `histogram:TITLE`, `xray:SYMBOL`, `xray-radial:SYMBOL`, `depos`,
/// `be-by-position` or `trajectories`. Returns the exit code
/// (0 written, 1 unreadable file, missing result or failed write, 2 bad options).
int ExportCommand(int argc, char** argv);
