/*
 * Walks a folder tree recursively, keeps the regular files whose whole file name ends in ".sim",
 * and returns their full paths sorted as strings. A file system error met during the walk is
 * rethrown as quorel_error.
 */
#include "simulation/Batch.h"

#include <algorithm>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include "simulation/quorel_error.h"

std::vector<std::string> CollectSettingsFiles(const std::string& folder) {
  static const boost::regex kSettingsFile(".*\\.sim$");
  std::vector<std::string> files;
  try {
    const boost::filesystem::path root = boost::filesystem::absolute(folder);
    for (boost::filesystem::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
      if (!boost::filesystem::is_regular_file(entry->status())) continue;
      if (boost::regex_match(entry->path().filename().string(), kSettingsFile)) {
        files.push_back(entry->path().string());
      }
    }
  } catch (const boost::filesystem::filesystem_error& error) {
    throw quorel_error(error.what());
  }
  std::sort(files.begin(), files.end());
  return files;
}
