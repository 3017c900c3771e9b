#pragma once

#include <istream>
#include <string>

#include "simulation/io/SimulationFile.h"

class DocumentCore;
class Simulation;

/// Writes the whole document to `path`: the first Simulation, then, when its
/// `saveTrajectories` is set, the number of points and each point with the first one's save
/// flags. The bytes go to a temporary file in the same folder that replaces the target only
/// when everything was written, so a failure leaves the previous file intact. Returns false and
/// fills `error` when the file cannot be written.
bool SaveDocumentFile(DocumentCore& document, const std::string& path,
                      std::string* error = nullptr);

/// Writes the periodic backup (all four save flags set) to `path`; false when it fails.
bool WriteBackupFile(DocumentCore& document, const std::string& path);

/// What a read found of the points that the first record announced.
struct LoadReport {
  int pointsAnnounced = 0;    ///< points the file says follow the first record
  int pointsRead = 0;         ///< points read completely (and kept in the document)
  bool countMissing = false;  ///< the first record announces points but the count is absent
  long long damagedAt = -1;   ///< byte offset of the record that failed to read; -1 none
  /// True when the file holds less than it announces: a record failed or is missing.
  bool Damaged() const { return countMissing || pointsRead < pointsAnnounced; }
  /// "damaged: read K of N points (the file ends or breaks at byte B)", or "" when whole.
  std::string Describe() const;
};

/// Reads a document file into `document` (replacing its chain); the path becomes the
/// document's path. Returns the read code of the first record (0 when it was read, −1 when the
/// file cannot be opened); further records are read while they read completely, and `report`
/// (when given) tells how many of the announced points were read.
int LoadDocumentFile(const std::string& path, DocumentCore& document,
                     const MessageFunction& show = {}, LoadReport* report = nullptr);

/// The same from a stream holding a document file's bytes; the document's path is left as it
/// was.
int LoadDocument(std::istream& in, DocumentCore& document, const MessageFunction& show = {},
                 LoadReport* report = nullptr);

/// The results file of a settings file: "x.sim" → "x.quo"; a name already ending in ".quo"
/// stays; any other name gets ".quo" appended ("run1" → "run1.quo", "a.txt" → "a.txt.quo"), so
/// that two different inputs never share one results file.
std::string ResultsPathFor(const std::string& path);

/// The save flags that Save As gives the first Simulation for a file name: (1, 1, 1, 1) for
/// ".quo", (1, 1, 0, 0) for ".sim", unchanged otherwise.
void SetSaveFlagsForPath(Simulation& first, const std::string& path);
