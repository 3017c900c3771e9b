/*
 * Saves and loads a document's chain of Simulation records as one file: the first record, then,
 * when its saveTrajectories flag is set, an i32 point count and each point's record. Saving hands
 * a writing callback to WriteFileAtomically. Loading replaces the chain, keeps a point only once
 * its record reads completely, and sums up any shortfall in a LoadReport.
 */
#include "simulation/io/DocumentFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "simulation/io/BinaryStream.h"
#include "simulation/io/Presets.h"
#include "simulation/io/SafeFile.h"
#include "simulation/quorel_error.h"
#include "simulation/record/DocumentCore.h"

bool SaveDocumentFile(DocumentCore& document, const std::string& path, std::string* error) {
  return WriteFileAtomically(
      path,
      [&](std::ostream& out) {
        Simulation& first = document.First();
        first.Write(out);
        // Without trajectories no count is written, and LoadDocument tests the same flag before
        // reading one.
        if (!first.saveTrajectories) return;
        BinaryWriter(out).I32(document.PointCount());
        for (Simulation* point = first.next; point; point = point->next) {
          // The points in memory keep the first record's flags after saving.
          point->saveSettings = first.saveSettings;
          point->saveRegions = first.saveRegions;
          point->saveTrajectories = first.saveTrajectories;
          point->saveDistributions = first.saveDistributions;
          point->Write(out);
        }
      },
      error);
}

bool WriteBackupFile(DocumentCore& document, const std::string& path) {
  Simulation& first = document.First();
  first.saveSettings = first.saveRegions = first.saveTrajectories = first.saveDistributions = 1;
  return SaveDocumentFile(document, path);
}

int LoadDocumentFile(const std::string& path, DocumentCore& document, const MessageFunction& show,
                     LoadReport* report) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const int code = LoadDocument(in, document, show, report);
  // The path is set even when the first record's read code is nonzero.
  document.path = path;
  return code;
}

int LoadDocument(std::istream& in, DocumentCore& document, const MessageFunction& show,
                 LoadReport* report) {
  LoadReport found;
  auto first = NewFirstSimulation();  // what the file does not hold comes from the presets
  const int code = first->read(in, show);
  // The chain is replaced even when the first record fails, leaving the preset-based record alone
  // in it.
  document.chain.clear();
  document.chain.push_back(std::move(first));
  Simulation& f = document.First();
  if (code == 0 && f.saveTrajectories) {
    try {
      const std::int32_t count = BinaryReader(in).I32();
      // A negative count announces nothing, and the loop never runs.
      found.pointsAnnounced = std::max(0, count);
      // Points are created only as their records read completely: a count larger than the
      // file holds ends at the first record that is not there.
      for (std::int32_t i = 0; i < count; ++i) {
        // tellg returns -1 while any failure flag is set, so flags are cleared before taking this
        // record's offset.
        in.clear();
        const std::streamoff start = in.tellg();
        auto point = std::make_unique<Simulation>();
        if (point->read(in, show) != 0) {
          found.damagedAt = start;
          break;
        }
        document.chain.push_back(std::move(point));
        ++found.pointsRead;
      }
    } catch (const quorel_error&) {
      found.countMissing = true;  // the record announces points, the file ends before them
    }
  }
  f.sectionTreeStale = 1;
  document.currentSimulation = &f;
  if (report) *report = found;
  return code;
}

std::string LoadReport::Describe() const {
  if (!Damaged()) return "";
  if (countMissing) return "damaged: the file ends where its points should begin";
  std::string text = "damaged: read " + std::to_string(pointsRead) + " of " +
                     std::to_string(pointsAnnounced) + " points";
  // pointsRead doubles as the failed point's zero-based index: 5 announced, 3 read, failure at
  // byte 1200 gives "damaged: read 3 of 5 points; point 3, from byte 1200, cannot be read".
  if (damagedAt >= 0) {
    text += "; point " + std::to_string(pointsRead) + ", from byte " + std::to_string(damagedAt) +
            ", cannot be read";
  } else {
    text += "; the file ends after them";
  }
  return text;
}

std::string ResultsPathFor(const std::string& path) {
  auto endsWith = [&](const char* ending) {
    const std::size_t n = std::strlen(ending);
    // The strict comparison means a bare ".quo" does not count as ending in ".quo" and becomes
    // ".quo.quo".
    return path.size() > n && path.compare(path.size() - n, n, ending) == 0;
  };
  if (endsWith(".quo")) return path;
  if (endsWith(".sim")) return path.substr(0, path.size() - 4) + ".quo";
  return path + ".quo";
}

void SetSaveFlagsForPath(Simulation& first, const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // Only the text after the last dot counts, compared exactly, so "run.QUO" or a name without a
  // dot leaves the flags unchanged.
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (extension == "quo") {
    first.saveSettings = first.saveRegions = first.saveTrajectories = first.saveDistributions = 1;
  } else if (extension == "sim") {
    first.saveSettings = first.saveRegions = 1;
    first.saveTrajectories = first.saveDistributions = 0;
  }
}
