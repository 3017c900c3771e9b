/*
 * Sorts program arguments into batch mode, the splash choice, the other flags, and the batch files
 * that exist as regular files. StartupFileName instead takes whatever follows the program path on
 * a raw command line.
 */
#include "windows/CommandLineInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

std::string Trim(const std::string& text) {
  // Characters go to isspace as unsigned char, so bytes above 127 are never passed as negative
  // values.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void QuorelCommandLineInfo::ParseParam(std::string text, bool isFlag, bool /*isLast*/) {
  if (isFlag) {
    // Only flags are lowercased, so file names keep their case; every argument is trimmed
    // afterwards.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  text = Trim(text);
  // "batch" is recognised as a flag or as a plain argument, but a plain one must already be
  // lowercase.
  if (text == "batch") {
    batchMode = true;
    return;
  }
  if (isFlag) {
    // Each of the three flags turns the splash off, and every flag is also recorded in otherFlags.
    if (text == "nosplash" || text == "embedding" || text == "automation") showSplash = false;
    otherFlags.push_back(text);
    return;
  }
  std::error_code error;
  // A plain argument is kept only if it names an existing regular file; a filesystem error leaves
  // it out.
  if (!text.empty() && std::filesystem::is_regular_file(std::filesystem::path(text), error))
    batchFiles.push_back(text);
}

void QuorelCommandLineInfo::Parse(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A leading '-' or '/' marks a flag only when more follows and the whole argument is not an
    // existing path, so an existing "/…" path stays a file. A flag loses its prefix.
    const bool isFlag = !argument.empty() && (argument[0] == '-' || argument[0] == '/') &&
                        argument.size() > 1 && !std::filesystem::exists(argument);
    ParseParam(isFlag ? argument.substr(1) : argument, isFlag, i + 1 == arguments.size());
  }
}

std::string StartupFileName(const std::string& commandLine, const std::string& programPath) {
  // The signed length after the program path and one separator: a 20-character line with a
  // 10-character path gives 9.
  const long long tail =
      static_cast<long long>(commandLine.size()) - static_cast<long long>(programPath.size()) - 1;
  // A tail of 3 characters or fewer yields an empty name.
  if (tail <= 3) return "";
  std::string name = commandLine.substr(commandLine.size() - static_cast<std::size_t>(tail));
  // Quotes are removed wherever they appear, then the ends are trimmed.
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  return Trim(name);
}
