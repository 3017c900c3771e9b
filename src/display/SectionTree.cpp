/*
 * Builds the section tree as plain SectionNode values and decodes a chosen node back into a
 * display code, a point index and an element. Rebuild resets the counters and passes each
 * simulated point through Add. Add either appends a point's subtree at the root or, during a line
 * scan, opens an energy node for each new beam energy and hangs the following points under it
 * through parent_. Each node's item value packs the point's index, an element symbol and flag bits
 * through SectionItemValue, and SelectSection unpacks that same layout, so the two must change
 * together. kCodes ties node texts to display codes and to histogram titles.
 */
#include "display/SectionTree.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "simulation/record/simul.h"

namespace {

// Formats one number with a printf format into a 64-byte buffer; snprintf truncates instead of
// overrunning, which is ample for the "%.2f KeV" and "%.2f nm" labels built here.
std::string Format2(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// Case-insensitive order of node texts, as a sorted insertion compares them.
bool TextAfter(const std::string& a, const std::string& b) {
  // Only the common prefix is compared, by lowercased bytes, with each char cast to unsigned char
  // first so tolower never sees a negative value; when the prefix is equal the longer text sorts
  // after, so "ZMax Backscattered" comes after "ZMax", while "k" is not after "K".
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

/// Inserts `node` before the first sibling whose text sorts after it.
SectionNode& InsertSorted(std::vector<SectionNode>& siblings, SectionNode node) {
  // Walks past every sibling that does not sort after the new node, so a node whose text equals an
  // existing one (ignoring case) goes after it; the returned reference is invalidated by the next
  // insertion into the same vector.
  auto at = siblings.begin();
  while (at != siblings.end() && !TextAfter(at->text, node.text)) ++at;
  return *siblings.insert(at, std::move(node));
}

SectionNode Node(std::string text, int image, std::uint32_t itemValue) {
  SectionNode node;
  node.text = std::move(text);
  node.image = image;
  node.itemValue = itemValue;
  return node;
}

/// The point's elements, one per distinct two-character symbol, in the order of the sample.
std::vector<const Element_Info*> DistinctElements(const Simulation& point) {
  // Symbols are compared by their first two characters only, and an element whose symbol starts
  // with a null character is skipped; the pointers point into point.regions and stay valid only
  // while that Simulation is unchanged.
  std::vector<const Element_Info*> found;
  for (const Region& region : point.regions) {
    for (const Element_Info& element : region.elements) {
      bool seen = false;
      for (const Element_Info* other : found) {
        seen = seen ||
               (other->symbol[0] == element.symbol[0] && other->symbol[1] == element.symbol[1]);
      }
      if (!seen && element.symbol[0] != '\0') found.push_back(&element);
    }
  }
  return found;
}

/// One X-ray folder ("X-Ray" or "X-Ray Radial Distribution") with its element and line nodes.
SectionNode XRayFolder(const Simulation& point, const char* text, int image, int counter,
                       std::uint32_t flags) {
  // The folder carries only the counter; each element node adds its symbol and the flags (0 or
  // kRadialBit), and each line node copies its element's value, so SelectSection tells a line from
  // its element only by the node's text.
  SectionNode folder = Node(text, image, static_cast<std::uint32_t>(counter));
  static constexpr const char* kLines[] = {"K", "LIII", "MV"};
  static constexpr int kLineImages[] = {KLineImage, LIIILineImage, MVLineImage};
  for (const Element_Info* element : DistinctElements(point)) {
    const std::uint32_t value = SectionItemValue(counter, element->symbol.data(), flags);
    SectionNode node = Node(element->symbol.data(), ElementImage, value);
    for (int line = 0; line < 3; ++line) {
      const float lineEnergy = element->lineEnergy[static_cast<std::size_t>(line)];
      const float edge = element->edgeEnergy[static_cast<std::size_t>(line)];
      // A line is listed only when its line and edge energies are both nonzero and the edge is at
      // or below the beam energy: an edge of 8.98 under a beam of 20 keeps the line, while an edge
      // of 25 drops it.
      if (lineEnergy != 0.0f && edge != 0.0f && edge <= point.beamEnergy)
        node.children.push_back(Node(kLines[line], kLineImages[line], value));
    }
    // Element nodes are ordered by symbol; their line children keep the fixed K, LIII, MV order.
    InsertSorted(folder.children, std::move(node));
  }
  return folder;
}

/// The subtree of one simulated point.
SectionNode PointSubtree(const Simulation& point, const Simulation& settings, int counter) {
  // Every node of the subtree carries only the point's index; the label shows the beam position
  // for a line-scan point and the beam energy otherwise.
  const std::uint32_t value = static_cast<std::uint32_t>(counter);
  SectionNode node = point.lineScan
                         ? Node(Format2("%.2f nm", point.beamX), PointImage, value)
                         : Node(Format2("%.2f KeV", point.beamEnergy), PointImage, value);
  // Which leaves appear depends on the settings Simulation, not on the point; the detected angle
  // leaves also need useSensor.
  const auto enabled = [&](DistributionKind kind) {
    return settings.distributionSettings[kind].enabled != 0;
  };
  const bool sensor = settings.useSensor != 0;
  SectionNode distribution = Node("Distribution", FolderImage, value);
  const auto leaf = [&](const char* text) {
    distribution.children.push_back(Node(text, LeafImage, value));
  };
  if (enabled(MaxDepthKind)) {
    leaf("ZMax");
    leaf("ZMax Backscattered");
  }
  if (enabled(BackscatteredEnergyKind)) leaf("Backscattered Energy");
  if (enabled(TransmittedEnergyKind)) leaf("Transmitted Energy");
  if (settings.dncrEnabled) leaf("Number of Collisions of BE");
  if (enabled(SurfaceRadiusKind)) {
    leaf("Surface Radius of BE");
    leaf("Energy of Surface Radius of BE");
  }
  if (enabled(BackscatteredAngleKind)) {
    leaf("Backscattered Angle");
    if (sensor) leaf("Detected Backscattered Angle");
  }
  if (enabled(AngleEnergyKind)) {
    leaf("Backscattered Angle Energy");
    if (sensor) leaf("Detected Backscattered Angle Energy");
  }
  // "Distribution" is added even when it has no leaves. The X-ray folders are inserted sorted
  // afterwards: with "Distribution" and "Energy by Position" present, "X-Ray" lands after both,
  // and "X-Ray Radial Distribution" lands after "X-Ray" because it is longer.
  node.children.push_back(std::move(distribution));
  if (settings.deposEnabled) {
    SectionNode energy = Node("Energy by Position", FolderImage, value);
    energy.children.push_back(Node("CL by Z", LeafImage, value));
    energy.children.push_back(Node("CL by R", LeafImage, value));
    node.children.push_back(std::move(energy));
  }
  if (settings.generateXRay) {
    InsertSorted(node.children, XRayFolder(point, "X-Ray", XRayFolderImage, counter, 0));
    InsertSorted(node.children, XRayFolder(point, "X-Ray Radial Distribution", RadialFolderImage,
                                           counter, kRadialBit));
  }
  return node;
}

// One row serves both directions: CodeOfSectionText maps text to code and HistogramTitleOfCode
// maps code to title; histogram is null where the code shows no single histogram.
struct CodeOfText {
  const char* text;
  int code;
  const char* histogram;  ///< the title of the histogram a graph code shows
};

// Texts are matched exactly, case included, and no text or code appears twice; "Simulation" maps
// to the same code a text outside the table gets.
constexpr CodeOfText kCodes[] = {
    {"Simulation", TrajectoriesCode, nullptr},
    {"Distribution", DistributionCode, nullptr},
    {"ZMax", MaxDepthCode, "Z Max"},
    {"ZMax Backscattered", MaxDepthBackscatteredCode, "Z Max Backscattered"},
    {"Backscattered Energy", BackscatteredEnergyCode, "Backscattered Energy"},
    {"Transmitted Energy", TransmittedEnergyCode, "Transmitted Energy"},
    {"Surface Radius of BE", SurfaceRadiusCode, "Surface Radius of BE"},
    {"Energy of Surface Radius of BE", SurfaceRadiusEnergyCode, "Energy of Surface Radius of BE"},
    {"Number of Collisions of BE", CollisionsCode, nullptr},
    {"Energy by Position", EnergyByPositionCode, nullptr},
    {"CL by Z", CLByZCode, nullptr},
    {"CL by R", CLByRCode, nullptr},
    {"Backscattered Angle", BackscatteredAngleCode, "Backscattered Angle"},
    {"Detected Backscattered Angle", DetectedBackscatteredAngleCode,
     "Detected Backscattered Angle"},
    {"Backscattered Angle Energy", AngleEnergyCode, "Backscattered Angle Vs Energy"},
    {"Detected Backscattered Angle Energy", DetectedAngleEnergyCode,
     "Backscattered Angle Vs Energy Detected"},
    {"BE by Position", BEByPositionCode, nullptr},
    {"XRay Intensity", KeepDisplayCode, nullptr},
    {"X-Ray", XRayAllCode, nullptr},
    {"X-Ray Radial Distribution", XRayRadialAllCode, nullptr},
};

}  // namespace

// Only the low 8 bits of counter are kept, so point 300 packs as 44. For point 3 and "Cu" the
// value is 3 + ('C' << 16) + ('u' << 8). A one-letter symbol reads its terminating null as the
// second byte, leaving bits 8–15 zero. The flags are ORed in above bit 23.
std::uint32_t SectionItemValue(int counter, const char* symbol, std::uint32_t flags) {
  std::uint32_t value = static_cast<std::uint32_t>(counter) & 0xFFu;
  if (symbol != nullptr && symbol[0] != '\0') {
    value += static_cast<std::uint32_t>(static_cast<unsigned char>(symbol[0])) << 16;
    value += static_cast<std::uint32_t>(static_cast<unsigned char>(symbol[1])) << 8;
  }
  return value | flags;
}

void SectionTreeModel::Rebuild(const std::vector<const Simulation*>& chain) {
  // All four members are reset so that Add starts a fresh grouping; otherwise a first line-scan
  // point whose energy matched the last point of an earlier build would open no energy node and be
  // attached through a stale parent_ index.
  roots_.clear();
  previousEnergy_ = 0.0;
  counter_ = 0;
  parent_ = -1;
  if (chain.empty()) return;
  // The first Simulation holds the settings and is never simulated: it keeps index 0 so that
  // every point's index is its place in the document's list.
  ++counter_;
  // chain.front() is the settings for every point and is itself never added.
  for (std::size_t i = 1; i < chain.size(); ++i) Add(*chain[i], *chain.front());
}

void SectionTreeModel::AddPoint(const Simulation& point, const Simulation& settings) {
  // Continues with the counter_ and parent_ that Rebuild left, so the running point gets the index
  // it will have once appended to the document's list and joins the open energy node.
  Add(point, settings);
}

void SectionTreeModel::Add(const Simulation& point, const Simulation& settings) {
  // Without a line scan every point stays in the document, whatever the settings say about
  // keeping the points of a scan.
  const bool keepsEveryPoint = settings.conservePointData != 0 || point.lineScan == 0;
  // The energy comparison is exact. When scan points are not conserved, the energy node takes an
  // index of its own and no point subtree follows; with conservePointData set, the energy node
  // shares the index of the first point under it, because counter_ is not advanced here.
  if (point.lineScan && point.beamEnergy != previousEnergy_) {
    const std::uint32_t value = static_cast<std::uint32_t>(counter_);
    SectionNode energy = Node(Format2("%.2f KeV", point.beamEnergy), PointImage, value);
    energy.children.push_back(Node("BE by Position", FolderImage, value));
    // These element nodes carry kIntensityElementBit, so SelectSection maps them to
    // XRayIntensityCode rather than to XRayElementCode, although their text equals their symbol.
    if (settings.generateXRay) {
      SectionNode intensity = Node("XRay Intensity", XRayFolderImage, value);
      for (const Element_Info* element : DistinctElements(point)) {
        InsertSorted(intensity.children, Node(element->symbol.data(), ElementImage,
                                              SectionItemValue(counter_, element->symbol.data(),
                                                               kIntensityElementBit)));
      }
      energy.children.push_back(std::move(intensity));
    }
    roots_.push_back(std::move(energy));
    parent_ = static_cast<int>(roots_.size()) - 1;
    previousEnergy_ = point.beamEnergy;
    if (!keepsEveryPoint) ++counter_;
  }
  // A point outside a line scan goes to the root and ends any open energy grouping.
  if (!point.lineScan) parent_ = -1;
  if (keepsEveryPoint) {
    SectionNode subtree = PointSubtree(point, settings, counter_);
    if (parent_ < 0)
      roots_.push_back(std::move(subtree));
    else
      roots_[static_cast<std::size_t>(parent_)].children.push_back(std::move(subtree));
    // counter_ advances once per entry in the document's list: once per point kept, or once per
    // energy node when scan points are not kept.
    ++counter_;
  }
}

// Point, element and line nodes ("20.00 KeV", "Cu", "K") are not in the table and fall back to
// TrajectoriesCode here; SelectSection then overrides that code for element and line nodes.
int CodeOfSectionText(const std::string& text) {
  for (const CodeOfText& entry : kCodes) {
    if (text == entry.text) return entry.code;
  }
  return TrajectoriesCode;
}

// The ten cases are exactly the ten kCodes rows that carry a histogram title, so any code with a
// title also has a slot.
int HistogramSlotOfCode(int code) {
  switch (code) {
    case MaxDepthCode:
      return MaxDepthSlot;
    case MaxDepthBackscatteredCode:
      return MaxDepthBackscatteredSlot;
    case BackscatteredEnergyCode:
      return BackscatteredEnergySlot;
    case TransmittedEnergyCode:
      return TransmittedEnergySlot;
    case SurfaceRadiusCode:
      return SurfaceRadiusSlot;
    case SurfaceRadiusEnergyCode:
      return SurfaceRadiusEnergySlot;
    case BackscatteredAngleCode:
      return BackscatteredAngleSlot;
    case DetectedBackscatteredAngleCode:
      return SensorBackscatteredAngleSlot;
    case AngleEnergyCode:
      return AngleEnergySlot;
    case DetectedAngleEnergyCode:
      return SensorAngleEnergySlot;
    default:
      return -1;
  }
}

// Codes missing from the table, such as the X-ray line codes, give null, as do rows without a
// histogram.
const char* HistogramTitleOfCode(int code) {
  for (const CodeOfText& entry : kCodes) {
    if (entry.code == code) return entry.histogram;
  }
  return nullptr;
}

// Starts from the text's code and lets the item value override it: the low byte picks the point,
// bits 8–23 mark an element node, and kRadialBit moves an X-ray code by 10 to its radial
// counterpart.
SectionSelection SelectSection(const std::string& text, std::uint32_t itemValue, int chainLength) {
  SectionSelection selection;
  selection.code = CodeOfSectionText(text);
  selection.scaleCommandsEnabled = selection.code != XRayAllCode &&
                                   selection.code != XRayRadialAllCode &&
                                   selection.code != DistributionCode;
  // An index at or beyond chainLength names the running point, which is not yet in the list: with
  // a chain of 4 (settings plus three points), index 4 gives pointIndex −1 and turns the scale
  // commands off.
  const int index = static_cast<int>(itemValue & 0xFFu);
  if (index < chainLength) {
    selection.pointIndex = index;
  } else {
    selection.pointIndex = -1;
    selection.scaleCommandsEnabled = false;
  }
  // Nonzero bits 8–23 mean that a symbol was packed, and it is copied as two bytes plus a
  // terminator. The intensity flag wins over the text; otherwise a line text picks its line code,
  // and a text equal to the symbol marks the element node itself.
  if ((itemValue & 0x00FFFF00u) != 0) {
    selection.symbol[0] = static_cast<char>((itemValue >> 16) & 0xFFu);
    selection.symbol[1] = static_cast<char>((itemValue >> 8) & 0xFFu);
    selection.symbol[2] = '\0';
    if (itemValue & kIntensityElementBit)
      selection.code = XRayIntensityCode;
    else if (text == "K")
      selection.code = XRayKCode;
    else if (text == "LIII")
      selection.code = XRayLIIICode;
    else if (text == "MV")
      selection.code = XRayMVCode;
    else if (text == selection.symbol.data())
      selection.code = XRayElementCode;
  }
  // The shift applies to whichever code was chosen: an "MV" node under the radial folder gives 52
  // + 10 = 62. The radial folder's own node carries no flags and keeps 58.
  if (itemValue & kRadialBit) selection.code += 10;
  return selection;
}
