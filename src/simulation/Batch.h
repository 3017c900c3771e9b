#pragma once

class DocumentCore;
class RunDriver;

#include <string>
#include <vector>

/// Every settings file below a folder, recursively: the entries whose file name matches
/// ".*\.sim$" as a whole (case-sensitive, so "z.SIM" is not taken), as full paths sorted by
/// name (the order of a directory walk is the file system's, not stable across machines).
/// Throws quorel_error when the folder cannot be walked.
std::vector<std::string> CollectSettingsFiles(const std::string& folder);

// Runs a list of settings files one after another in one document: each file is read, run to
// the end of its series and saved as ".quo" beside it (the run driver asks the host to save and
// to continue the batch when a series ends). When the list is exhausted `finished` is set (the
// desktop application then closes its window).
class BatchProcessor {
 public:
  BatchProcessor(DocumentCore& document, RunDriver& driver);

  /// Starts a batch of settings files, in the given order.
  void StartFiles(const std::vector<std::string>& paths);
  /// Starts a batch of every settings file below the folders, each folder's files in turn.
  /// Throws quorel_error when a folder cannot be walked (nothing is started then).
  void StartFolders(const std::vector<std::string>& folders);
  /// Takes the next file: reads it into the document and runs it. A file that cannot be opened
  /// stops the batch there.
  void BatchNext();

  std::vector<std::string> batchList;
  int batchIndex = 0;
  bool finished = false;

 private:
  DocumentCore& document_;
  RunDriver& driver_;
};
