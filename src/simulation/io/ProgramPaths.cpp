/*
 * Resolves the data folder. An override set through SetProgramDirectory wins. Otherwise it uses
 * the executable's folder, read once from /proc/self/exe and cached. If that link cannot be read,
 * it falls back to the current folder.
 */
#include "simulation/io/ProgramPaths.h"

#include <system_error>

namespace {

std::filesystem::path& Override() {
  static std::filesystem::path folder;
  return folder;
}

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error);
  return executable.parent_path();
}

}  // namespace

std::filesystem::path ProgramDirectory() {
  if (!Override().empty()) return Override();
  static const std::filesystem::path folder = ExecutableDirectory();
  return folder;
}

void SetProgramDirectory(const std::filesystem::path& folder) {
  Override() = folder;
}
