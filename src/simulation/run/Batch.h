#pragma once

class DocumentCore;
class RunDriver;

#include <functional>
#include <string>
#include <vector>

/// Every settings file below a folder, recursively: the entries whose file name matches
/// ".*\.sim$" as a whole (case-sensitive, so "z.SIM" is not taken), as full paths sorted by
/// name (the order of a directory walk is the file system's, not stable across machines).
/// Throws quorel_error when the folder cannot be walked.
std::vector<std::string> CollectSettingsFiles(const std::string& folder);

// Runs a list of settings files one after another in one document, as an outer loop around
// the run driver: StartNext reads the next file and starts its run; once that run has returned
// (the driver no longer ticks) SaveFinished saves the results as ".quo" beside the file, and
// StartNext takes the following one. Nothing calls from the end of one run into the next file.
class BatchProcessor {
 public:
  BatchProcessor(DocumentCore& document, RunDriver& driver);

  /// Sets the batch to the settings files, in the given order.
  void SetFiles(const std::vector<std::string>& paths);
  /// Sets the batch to every settings file below the folders, each folder's files in turn.
  /// Throws quorel_error when a folder cannot be walked (the batch is left as it was then).
  void SetFolders(const std::vector<std::string>& folders);
  /// Reads the next file into the document and starts its run. False when there is none left
  /// (`finished` is then set) or when the file cannot be opened or is not a whole settings
  /// record: the batch stops there, and nothing is run or saved for that file.
  bool StartNext();
  /// Saves the document whose run has returned under its results name, every part of it;
  /// false, with the reason in `error`, when it could not be written.
  bool SaveFinished(std::string* error = nullptr);
  /// The whole batch for a host without an event loop: each file started, `drive` called to
  /// run it to its end, then saved. Returns the number of files saved.
  int RunAll(const std::function<void()>& drive);

  std::vector<std::string> batchList;
  int batchIndex = 0;  ///< of the next file to take
  bool finished = false;

 private:
  DocumentCore& document_;
  RunDriver& driver_;
};
