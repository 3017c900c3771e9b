#pragma once

#include <string>
#include <vector>

// The desktop application's command line: file names to process and the word "batch". Flags
// (parameters starting with "/" or "-") are lower-cased before they are compared, plain
// parameters are not; plain parameters that name existing regular files are collected in order,
// every other plain parameter is dropped without a message.
class QuorelCommandLineInfo {
 public:
  /// Takes one parameter: `text` without its leading "/" or "-" when `isFlag`.
  void ParseParam(std::string text, bool isFlag, bool isLast);
  /// Parses every parameter after the program name.
  void Parse(const std::vector<std::string>& arguments);

  bool batchMode = false;
  std::vector<std::string> batchFiles;  ///< existing regular files, in command-line order
  /// Flags other than "batch", lower-cased, for the toolkit's own handling.
  std::vector<std::string> otherFlags;
  bool showSplash = true;  ///< off with the flags "nosplash", "embedding" or "automation"
};

/// The file a document opens when it is created: the command line's tail after the program
/// path, without double quotes and trimmed, when it is longer than three characters; else "".
std::string StartupFileName(const std::string& commandLine, const std::string& programPath);
