#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Simulation;

// The tree of result sections beside the main view, as plain values: which nodes a document's
// points produce, what each node's item value carries, and what selecting a node means. The
// tree widget only shows these nodes and reports which one was chosen.

/// Images of the tree's nodes (their positions in the tree's image list).
enum SectionImage : int {
  PointImage = 0,         ///< a simulated point ("%.2f KeV" or "%.2f nm")
  FolderImage = 1,        ///< "Distribution", "Energy by Position", "BE by Position"
  LeafImage = 2,          ///< a histogram or a CL profile
  XRayFolderImage = 3,    ///< "X-Ray", "XRay Intensity"
  UnusedImage = 4,        ///< kept in the list, shown by no node
  ElementImage = 5,       ///< an element under an X-ray folder
  KLineImage = 6,         ///< "K"
  LIIILineImage = 7,      ///< "LIII"
  MVLineImage = 8,        ///< "MV"
  RadialFolderImage = 9,  ///< "X-Ray Radial Distribution"
  SectionImageCount = 10
};

/// Item value bits: 0–7 the point's index in the document's list, 8–15 the element symbol's
/// second character, 16–23 its first; these flags mark where an element node hangs.
inline constexpr std::uint32_t kIntensityElementBit = 1u << 24;  ///< under "XRay Intensity"
inline constexpr std::uint32_t kRadialBit = 1u << 25;  ///< under "X-Ray Radial Distribution"

/// The item value of a node of point `counter` for the element `symbol` (null: no element).
std::uint32_t SectionItemValue(int counter, const char* symbol, std::uint32_t flags = 0);

struct SectionNode {
  std::string text;
  int image = PointImage;
  std::uint32_t itemValue = 0;
  std::vector<SectionNode> children;
};

/// The section tree of a document, kept as the run adds to it: Rebuild lists every point of
/// the document; AddPoint appends a point that has just started.
class SectionTreeModel {
 public:
  /// Clears the tree and lists `chain` (the document's Simulations in order, the first one
  /// holding the settings). The first Simulation is never a simulated point: it takes index 0
  /// but shows no node.
  void Rebuild(const std::vector<const Simulation*>& chain);
  /// Adds the running point (not yet in the document's list), with the document's settings.
  void AddPoint(const Simulation& point, const Simulation& settings);

  const std::vector<SectionNode>& Roots() const { return roots_; }

 private:
  void Add(const Simulation& point, const Simulation& settings);

  std::vector<SectionNode> roots_;
  double previousEnergy_ = 0.0;
  int counter_ = 0;
  int parent_ = -1;  ///< root index of the energy node the line-scan points hang under; −1 root
};

/// Display codes of the tree's nodes (the code selects the display the main view builds).
enum DisplayCode : int {
  KeepDisplayCode = -1,  ///< "XRay Intensity": the current display stays
  TrajectoriesCode = 0,
  DistributionCode = 9,
  MaxDepthCode = 10,
  MaxDepthBackscatteredCode = 11,
  BackscatteredEnergyCode = 12,
  TransmittedEnergyCode = 13,
  SurfaceRadiusCode = 14,
  SurfaceRadiusEnergyCode = 15,
  CollisionsCode = 16,
  EnergyByPositionCode = 17,
  CLByZCode = 18,
  CLByRCode = 19,
  BackscatteredAngleCode = 20,
  DetectedBackscatteredAngleCode = 21,
  AngleEnergyCode = 22,
  DetectedAngleEnergyCode = 23,
  BEByPositionCode = 30,
  XRayIntensityCode = 31,
  XRayAllCode = 48,
  XRayElementCode = 49,
  XRayKCode = 50,
  XRayLIIICode = 51,
  XRayMVCode = 52,
  XRayRadialAllCode = 58,
  XRayRadialElementCode = 59,
  XRayRadialKCode = 60,
  XRayRadialLIIICode = 61,
  XRayRadialMVCode = 62,
  OtherCode = 79,
};

/// What selecting a node means.
struct SectionSelection {
  int code = TrajectoriesCode;
  /// Index of the selected point in the document's list; −1 when it names none (the running
  /// point is shown then).
  int pointIndex = -1;
  /// The element symbol to store in the settings (empty when the node carries none).
  std::array<char, 3> symbol{};
  bool scaleCommandsEnabled = true;  ///< "Auto-Adjust Scale" and "Adjust Scale"
};

/// Maps a node (its text and item value) to its display code and point. `chainLength`: the
/// number of Simulations in the document's list. An element node carries its symbol in the item
/// value; its own text equals that symbol.
SectionSelection SelectSection(const std::string& text, std::uint32_t itemValue, int chainLength);

/// The code that a node's text gives on its own ("ZMax" 10 … "X-Ray Radial Distribution" 58);
/// 0 for any text not in the table.
int CodeOfSectionText(const std::string& text);

/// The histogram slot (HistogramSlot) a graph code shows, or −1 for a code without one.
int HistogramSlotOfCode(int code);

/// The histogram title a graph code shows ("Z Max" for 10 …), or null for a code that shows no
/// single histogram.
const char* HistogramTitleOfCode(int code);
