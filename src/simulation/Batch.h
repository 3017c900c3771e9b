#pragma once

#include <string>
#include <vector>

/// Every settings file below a folder, recursively: the entries whose file name matches
/// ".*\.sim$" as a whole (case-sensitive, so "z.SIM" is not taken), as full paths sorted by
/// name (the order of a directory walk is the file system's, not stable across machines).
/// Throws quorel_error when the folder cannot be walked.
std::vector<std::string> CollectSettingsFiles(const std::string& folder);
