#pragma once

#include <functional>
#include <ostream>
#include <string>

/// Writes a file so that a crash or a full disk never destroys the previous one: `write` fills a
/// temporary file in the target's folder (named after the process, so processes saving side by
/// side never share one), which replaces the target only when everything was written. Returns
/// false, with a message in `error`, when the file cannot be written; the temporary file is
/// then removed and the target left as it was.
bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error = nullptr, bool binary = true);
