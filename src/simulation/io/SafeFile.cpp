#include "simulation/io/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Reason() {
  return std::strerror(errno);
}

// The folder a file will be written to ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A new, empty, uniquely named file in `folder`, created by this process alone: its descriptor
// and name (short, whatever the target's name, so that no name grows past the system's limit).
int CreateTemporary(const std::string& folder, std::string& name) {
  std::string pattern = folder + "/.quorel-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd >= 0) name.assign(buffer.data());
  return fd;
}

// The permissions an ordinary new file gets here: rw for everybody, less the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool CanCreateFileIn(const std::string& path, std::string* error) {
  std::string name;
  const int fd = CreateTemporary(FolderOf(path), name);
  if (fd < 0) {
    if (error) *error = "cannot create files in " + FolderOf(path) + ": " + Reason();
    return false;
  }
  ::close(fd);
  ::unlink(name.c_str());
  if (fs::is_directory(path)) {
    if (error) *error = "cannot write " + path + ": it is a folder";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error, bool binary) {
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(path), temporary);
  if (fd < 0) {
    if (error)
      *error = "cannot create a file in " + FolderOf(path) + " to save " + path + ": " + Reason();
    return false;
  }
  std::error_code ignored;
  auto fail = [&](const std::string& message) {
    ::close(fd);
    fs::remove(temporary, ignored);
    if (error) *error = message;
    return false;
  };
  ::fchmod(fd, NewFileMode());
  {
    std::ofstream out(temporary, binary ? std::ios::binary | std::ios::trunc : std::ios::trunc);
    if (!out) return fail("cannot write " + temporary + ": " + Reason());
    errno = 0;
    write(out);
    out.flush();
    if (!out) {
      const std::string reason = errno != 0 ? Reason() : "the disk refused the data";
      return fail("cannot write " + path + ": " + reason);
    }
  }
  // On disk before it replaces the target: a crash right after the rename leaves the new file
  // whole, not an empty one.
  if (::fsync(fd) != 0) return fail("cannot write " + path + ": " + Reason());
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = Reason();
    fs::remove(temporary, ignored);
    if (error) *error = "cannot replace " + path + ": " + reason;
    return false;
  }
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}
