/*
 * Saves and loads graph appearance options as a tagged binary record. The base class turns file
 * problems into return code 5 with a message. OptionsGraph writes and reads the record body: a
 * version word and eight 32-bit fields between a begin tag and an end tag. Reading checks each
 * field and falls back to a default where a value cannot draw a graph.
 */
#include "display/OptionsGraph.h"

#include <fstream>

#include "simulation/io/BinaryStream.h"
#include "simulation/io/SafeFile.h"
#include "simulation/io/SimulationFile.h"
#include "simulation/quorel_error.h"

namespace {

constexpr const char* kBeginTag = "GRAPH_OPT_BEG";
constexpr const char* kEndTag = "GRAPH_OPT_END";
/// Records older than this hold no fields after their version word.
constexpr std::int32_t kFirstVersionWithFields = 3010404;

}  // namespace

int OptionsGroup::SaveToFile(const std::string& fileName, std::string* error) const {
  try {
    // The record goes through WriteFileAtomically; a quorel_error raised while writing is also
    // reported as 5 instead of propagating.
    return WriteFileAtomically(
               fileName, [this](std::ostream& out) { Write(out); }, error)
               ? 0
               : 5;
  } catch (const quorel_error& e) {
    if (error) *error = e.what();
    return 5;
  }
}

int OptionsGroup::LoadFromFile(const std::string& fileName, std::string* error) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    // A file that cannot be opened leaves the options unchanged.
    if (error) *error = "cannot open " + fileName;
    return 5;
  }
  try {
    Read(in);
  } catch (const quorel_error& e) {
    if (error) *error = e.what();
    return 5;
  }
  return 0;
}

void OptionsGraph::SetDefaults() {
  graphType = BarGraph;
  showScales = showAxisLabels = showTitle = showTabs = 1;
  tabsX = 10;
  tabsY = 5;
  colour = 0xFF0000;
}

void OptionsGraph::Write(std::ostream& out) const {
  WriteTag(out, kBeginTag);
  BinaryWriter w(out);
  w.I32(kGraphOptionsVersion);
  for (std::int32_t field : {graphType, showScales, showAxisLabels, showTitle, showTabs, tabsX,
                             tabsY, static_cast<std::int32_t>(colour)})
    w.I32(field);
  WriteTag(out, kEndTag);
}

void OptionsGraph::Read(std::istream& in) {
  if (!FindTag(in, kBeginTag)) throw quorel_error("not a graph options file");
  BinaryReader r(in);
  const std::int32_t version = r.I32();
  // A record older than that version leaves every field at its current value.
  if (version < kFirstVersionWithFields) return;
  // Read whole before anything changes: a record cut off leaves the options as they were.
  std::int32_t fields[8];
  for (std::int32_t& field : fields) field = r.I32();
  // Values no graph can be drawn with keep their defaults.
  graphType = fields[0] >= ContinuousLine && fields[0] <= PointsGraph ? fields[0] : BarGraph;
  showScales = fields[1];
  showAxisLabels = fields[2];
  showTitle = fields[3];
  showTabs = fields[4];
  // Tick counts outside 1 … 1000 revert to 10 and 5, which bounds the number of ticks the frame
  // plans.
  tabsX = fields[5] >= 1 && fields[5] <= 1000 ? fields[5] : 10;
  tabsY = fields[6] >= 1 && fields[6] <= 1000 ? fields[6] : 5;
  // Only the low 24 bits, the RGB part, are kept.
  colour = static_cast<std::uint32_t>(fields[7]) & 0xFFFFFFu;
  // A missing end tag is not an error: the fields already read stay.
  FindTag(in, kEndTag);
}
