/*
 * Writes a file through a temporary named after the process in the target's folder: the callback
 * fills the stream, the stream state after a flush decides success, and only then a rename
 * replaces the target. Each failure removes the temporary and reports why in error.
 */
#include "simulation/SafeFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error, bool binary) {
  namespace fs = std::filesystem;
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  std::error_code ignored;
  {
    std::ofstream out(temporary, binary ? std::ios::binary | std::ios::trunc : std::ios::trunc);
    if (!out) {
      if (error) *error = "cannot create " + temporary;
      return false;
    }
    // The callback's write errors show only in the stream state checked after the flush.
    write(out);
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ignored);
      if (error) *error = "cannot write " + path + " (disk full?)";
      return false;
    }
  }
  std::error_code failure;
  fs::rename(temporary, path, failure);
  if (failure) {
    fs::remove(temporary, ignored);
    if (error) *error = "cannot replace " + path + ": " + failure.message();
    return false;
  }
  return true;
}
