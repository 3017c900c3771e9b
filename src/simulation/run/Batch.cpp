/*
 * Runs a list of settings files one by one in a single document. SetFiles or SetFolders fill
 * batchList and rewind batchIndex. StartNext then loads the next file as the document's only
 * Simulation and calls the driver's Run. SaveFinished writes the whole document under the results
 * name that StartNext set. The caller must let each run return before calling SaveFinished and
 * then StartNext again, which is what RunAll does with its drive callback.
 */
#include "simulation/run/Batch.h"

#include <algorithm>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include <fstream>
#include <memory>

#include "simulation/io/DocumentFile.h"
#include "simulation/io/Presets.h"
#include "simulation/quorel_error.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/run/RunDriver.h"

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
    // A filesystem_error from absolute or from the walk becomes quorel_error, so callers catch one
    // type.
    throw quorel_error(error.what());
  }
  // Sorting the full paths makes the order independent of the walk; a folder with no match adds
  // nothing.
  std::sort(files.begin(), files.end());
  return files;
}

BatchProcessor::BatchProcessor(DocumentCore& document, RunDriver& driver)
    : document_(document), driver_(driver) {}

void BatchProcessor::SetFiles(const std::vector<std::string>& paths) {
  batchList = paths;
  batchIndex = 0;
  finished = false;
}

void BatchProcessor::SetFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    const std::vector<std::string> found = CollectSettingsFiles(folder);
    files.insert(files.end(), found.begin(), found.end());
  }
  // All folders are collected before SetFiles, so a throw from any of them leaves batchList,
  // batchIndex and finished untouched.
  SetFiles(files);
}

bool BatchProcessor::StartNext() {
  if (batchIndex >= static_cast<int>(batchList.size())) {
    finished = true;
    return false;
  }
  // batchIndex advances before the file is opened, so a file that fails is not taken again.
  const std::string path = batchList[static_cast<std::size_t>(batchIndex++)];
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;  // the batch stops at a file that cannot be opened
  auto first = NewFirstSimulation();
  first->saveSettings = first->saveRegions = first->saveTrajectories = first->saveDistributions = 1;
  // A file that is not a whole settings record stops the batch too, rather than running
  // whatever part of it could be read (and saving that under the file's results name).
  if (first->read(in) != 0) return false;
  // The driver forgets its state and the chain is replaced before Run, which then validates and
  // runs this single Simulation.
  driver_.Forget();
  document_.path = ResultsPathFor(path);
  document_.chain.clear();
  document_.chain.push_back(std::move(first));
  Simulation& f = document_.First();
  f.sectionTreeStale = 1;
  document_.currentSimulation = &f;
  driver_.Run();
  return true;
}

bool BatchProcessor::SaveFinished(std::string* error) {
  Simulation& f = document_.First();
  f.saveSettings = f.saveRegions = f.saveTrajectories = f.saveDistributions = 1;
  return SaveDocumentFile(document_, document_.path, error);
}

int BatchProcessor::RunAll(const std::function<void()>& drive) {
  int saved = 0;
  while (StartNext()) {
    drive();
    // A failed save is not counted but does not end the loop; only StartNext returning false does.
    if (SaveFinished()) ++saved;
  }
  return saved;
}
