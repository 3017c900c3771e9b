/*
 * Saves, backs up and loads whole documents. A document file holds the first Simulation's record,
 * then, only when that record's saveTrajectories flag is set, a 32-bit count of the point
 * Simulations and their records in chain order. Saving fills a temporary file that a rename puts
 * over the target, loading replaces the document's chain and points its run fields at the new
 * first Simulation, and SetSaveFlagsForPath picks the four save flags from the file extension.
 */
#include "simulation/DocumentFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "simulation/BinaryStream.h"
#include "simulation/DocumentCore.h"
#include "simulation/quorel_error.h"

bool SaveDocumentFile(DocumentCore& document, const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  // A name of our own in the target's folder: a rename within one file system is atomic, and
  // several processes saving beside each other never share a temporary file.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      if (error) *error = "cannot create " + temporary;
      return false;
    }
    Simulation& first = document.First();
    first.Write(out);
    // The loader reads the count and the point records under the same flag, read back from the
    // first record.
    if (first.saveTrajectories) {
      BinaryWriter(out).I32(document.PointCount());
      for (Simulation* point = first.next; point; point = point->next) {
        // Each point is written with the first's flags, so every record in the file holds the same
        // groups of blocks.
        point->saveSettings = first.saveSettings;
        point->saveRegions = first.saveRegions;
        point->saveTrajectories = first.saveTrajectories;
        point->saveDistributions = first.saveDistributions;
        point->Write(out);
      }
    }
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      if (error) *error = "cannot write " + path + " (disk full?)";
      return false;
    }
  }
  std::error_code failure;
  fs::rename(temporary, path, failure);
  if (failure) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (error) *error = "cannot replace " + path + ": " + failure.message();
    return false;
  }
  return true;
}

bool WriteBackupFile(DocumentCore& document, const std::string& path) {
  Simulation& first = document.First();
  // The four flags stay set on the first Simulation after the call.
  first.saveSettings = first.saveRegions = first.saveTrajectories = first.saveDistributions = 1;
  return SaveDocumentFile(document, path);
}

int LoadDocumentFile(const std::string& path, DocumentCore& document, const MessageFunction& show) {
  std::ifstream in(path, std::ios::binary);
  // Returns -1 with the document untouched when the file cannot be opened; otherwise the first
  // record's read code, 0 or the number of its first missing part.
  if (!in) return -1;
  auto first = std::make_unique<Simulation>();
  const int code = first->read(in, show);
  // The chain is replaced even when the read failed, so a partly read record becomes the document.
  document.chain.clear();
  document.chain.push_back(std::move(first));
  document.path = path;
  Simulation& f = document.First();
  // Point records are read only after a complete first record.
  if (code == 0 && f.saveTrajectories) {
    try {
      const std::int32_t count = BinaryReader(in).I32();
      // Points are created only as their records read completely: a count larger than the
      // file holds ends at the first record that is not there.
      for (std::int32_t i = 0; i < count; ++i) {
        auto point = std::make_unique<Simulation>();
        if (point->read(in, show) != 0) break;
        document.chain.push_back(std::move(point));
      }
    } catch (const quorel_error&) {
      // No count: a file without further records.
    }
  }
  f.sectionTreeStale = 1;
  // Both run pointers name the new first Simulation, since clear destroyed every Simulation they
  // could have named.
  document.currentSimulation = document.runningSimulation = &f;
  document.scanHolder = nullptr;
  return code;
}

void SetSaveFlagsForPath(Simulation& first, const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // The extension is the text after the last dot: "run.quo" turns every flag on, "run.sim" keeps
  // only settings and regions, any other extension leaves the flags as they were.
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (extension == "quo") {
    first.saveSettings = first.saveRegions = first.saveTrajectories = first.saveDistributions = 1;
  } else if (extension == "sim") {
    first.saveSettings = first.saveRegions = 1;
    first.saveTrajectories = first.saveDistributions = 0;
  }
}
