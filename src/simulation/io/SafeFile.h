#pragma once

#include <functional>
#include <ostream>
#include <string>

/// Writes a file so that a crash or a full disk never destroys the previous one: `write` fills a
/// new temporary file in the target's folder (a short unique name, so processes saving side by
/// side never share one and no name grows too long), which is flushed to disk and then replaces
/// the target. Returns false, with a message and the system's reason in `error`, when the file
/// cannot be written; the temporary file is then removed and the target left as it was.
bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error = nullptr, bool binary = true);

/// Whether `path` could be written by WriteFileAtomically: a file can be created in its folder
/// and the path is not a folder. False with the system's reason in `error`.
bool CanCreateFileIn(const std::string& path, std::string* error = nullptr);
