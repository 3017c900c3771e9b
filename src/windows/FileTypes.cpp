/*
 * Builds and installs the per-user desktop registration for the program's two file types.
 * FileTypeRegistration assembles a shared-mime-info package, a desktop entry whose Exec line goes
 * through ExecQuoted, and whichever icon files it can read, each as a path relative to the data
 * folder plus its content. UserDataFolder picks that folder from the environment, and
 * RegisterFileTypes writes each file there only when its content changed, counting the writes.
 */
#include "windows/FileTypes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "simulation/io/SafeFile.h"

namespace {

/// A path as a desktop entry's Exec key reads it: blanks, quotes and the other reserved
/// characters escaped, and "%" doubled.
std::string ExecQuoted(const std::string& path) {
  // A path with none of the listed characters stays unquoted and only has '%' doubled: /opt/q%1/q
  // becomes /opt/q%%1/q, since '%' alone does not force quoting.
  bool plain = true;
  for (char c : path) {
    if (std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos) plain = false;
  }
  std::string out;
  if (plain) {
    for (char c : path) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
  }
  // Otherwise the path is wrapped in double quotes and each double quote, backtick, dollar sign
  // and backslash gets two backslashes in front; /my apps/q becomes the same text inside double
  // quotes.
  out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out + "\"";
}

std::string MimeType(const char* type, const char* comment, const char* glob, const char* icon) {
  std::ostringstream out;
  out << "  <mime-type type=\"" << type << "\">\n"
      << "    <comment>" << comment << "</comment>\n"
      << "    <icon name=\"" << icon << "\"/>\n"
      << "    <glob pattern=\"" << glob << "\"/>\n"
      << "  </mime-type>\n";
  return out.str();
}

}  // namespace

std::vector<RegistrationFile> FileTypeRegistration(const std::string& programPath,
                                                   const std::string& iconFolder) {
  std::vector<RegistrationFile> files;
  std::ostringstream mime;
  mime << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
       << MimeType(kSimulationMimeType, "Rozudorod Simulation Files", "*.sim",
                   "application-x-rozudorod-simulation")
       << MimeType(kResultsMimeType, "Rozudorod Simulation Data Files", "*.quo",
                   "application-x-rozudorod-simulation-data")
       << "</mime-info>\n";
  // The package is always first and the desktop entry second; icons follow, so the list holds two
  // to five files.
  files.push_back({"mime/packages/rozudorod.xml", mime.str()});
  std::ostringstream desktop;
  desktop << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Quorel\n"
          << "GenericName=Electron trajectory simulator\n"
          << "Comment=Monte Carlo simulation of electron trajectories in solids\n"
          << "Exec=" << ExecQuoted(programPath) << " %f\n"
          << "Icon=rozudorod\n"
          << "Terminal=false\n"
          << "Categories=Science;Physics;Education;\n"
          << "MimeType=" << kSimulationMimeType << ";" << kResultsMimeType << ";\n";
  files.push_back({"applications/rozudorod.desktop", desktop.str()});
  // The icons: the program's, settings files' and results files'.
  const std::pair<const char*, const char*> icons[] = {
      {"rozudorod.svg", "apps/rozudorod.svg"},
      {"simulation-file.svg", "mimetypes/application-x-rozudorod-simulation.svg"},
      {"results-file.svg", "mimetypes/application-x-rozudorod-simulation-data.svg"},
  };
  for (const auto& [source, target] : icons) {
    std::ifstream in(std::filesystem::path(iconFolder) / source, std::ios::binary);
    // An icon that cannot be opened is left out without a message.
    if (!in) continue;
    std::ostringstream content;
    content << in.rdbuf();
    files.push_back({std::string("icons/hicolor/scalable/") + target, content.str()});
  }
  return files;
}

std::filesystem::path UserDataFolder() {
  // XDG_DATA_HOME counts only when it starts with '/'; a relative or empty value falls through to
  // HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return data;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return {};
}

int RegisterFileTypes(const std::filesystem::path& dataFolder, const std::string& programPath,
                      const std::string& iconFolder) {
  // No data folder means nothing is written and the count is 0.
  if (dataFolder.empty()) return 0;
  int written = 0;
  for (const RegistrationFile& file : FileTypeRegistration(programPath, iconFolder)) {
    const std::filesystem::path path = dataFolder / file.relativePath;
    {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream old;
      if (in) old << in.rdbuf();
      // A missing file fails to open and is therefore written; a file with identical content is
      // skipped, so a second run writes nothing.
      if (in && old.str() == file.content) continue;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // A folder that cannot be created skips only this file; the remaining files are still tried.
    if (error) continue;
    if (WriteFileAtomically(path.string(), [&](std::ostream& out) { out << file.content; }))
      ++written;
  }
  return written;
}
