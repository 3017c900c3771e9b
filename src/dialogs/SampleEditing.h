#pragma once

#include <optional>
#include <string>
#include <vector>

#include "simulation/record/OwnedList.h"
#include "simulation/record/Region.h"

class Simulation;

// The sample editor's rules without a window: the layers of a Simulation edited in place (each
// region's thickness held in its lower bound while the editor is open), the editor's own layer
// clipboard, the kind, the substrate and the grain thickness, the sample file, and the closing
// check and layout.

/// One row of the layer list.
struct LayerRow {
  std::string name;
  int colourIndex = 0;
  std::string thickness;  ///< "%.2f nm", or "Substrate"
};

inline constexpr const char* kNoSelectedLayer = "No Selected Layer";
inline constexpr const char* kLayerDeletionError = "Layer Deletion Error";
inline constexpr const char* kLayerCompositionError = "Layer Composition Error";
inline constexpr const char* kSampleFilter = "Samples (*.sam)|*.sam||";
/// The thickness of a new layer (nm).
inline constexpr double kNewLayerThickness = 10.0;

class SampleEditing {
 public:
  /// Opens the sample of `simulation` for editing.
  explicit SampleEditing(Simulation& simulation);

  int kind = MultiLayer;
  bool useSubstrate = false;
  /// Depth of the grains (nm); shown as 1e9 while the kind is multi-layer.
  double grainThickness = 1e9;
  std::string sampleFile = "Untitled";

  int Count() const;
  /// The rows of the list (the regions' colours are set from their colour indices).
  std::vector<LayerRow> Rows();
  Region& RegionAt(int row);
  double Thickness(int row) { return RegionAt(row).lowerBound; }
  /// "%.2f nm" of a row's thickness, as the in-place edit box starts.
  std::string ThicknessText(int row);
  /// Stores a typed thickness (its leading number; the unit after it is ignored). A text that
  /// is not a thickness above 0 nm is refused with the reason, and the row keeps its value.
  std::optional<std::string> SetThickness(int row, const std::string& text);

  /// Adds a layer "Undefined" of 10 nm after `markRow` (at the end for −1); returns its row.
  int AddLayer(int markRow);
  /// Removes the rows; the message when there are none.
  std::optional<std::string> Remove(std::vector<int> rows);
  /// Moves (cut) or copies the rows to the layer clipboard, replacing what it held; the message
  /// when there are none.
  std::optional<std::string> Cut(std::vector<int> rows);
  std::optional<std::string> Copy(std::vector<int> rows);
  /// Inserts copies of the clipboard's layers after `markRow` (after the last layer for −1), in
  /// the order they were selected; returns how many. The clipboard keeps them.
  int Paste(int markRow);
  int ClipboardSize() const { return static_cast<int>(clipboard_.size()); }

  /// Checks a sample that has layers (each must have known elements and, under an interpolated
  /// model, its tables) and lays it out; the message when it cannot be used, the layers then
  /// staying as they are for more editing. A sample without layers passes.
  std::optional<std::string> Finish();

  /// Writes the sample alone (its regions stacked from 0) to `path` through a temporary file;
  /// the reason when it cannot be written.
  std::optional<std::string> SaveSample(const std::string& path);
  /// Replaces the layers by those of a sample file; the message when it cannot be opened or
  /// read, the sample then staying as it was.
  std::optional<std::string> LoadSample(const std::string& path);

  /// The settings whose sample is edited.
  Simulation& Edited() { return simulation_; }

 private:
  std::vector<Region*> Selected(std::vector<int> rows);

  Simulation& simulation_;
  OwnedList<Region> clipboard_;
  int colourCounter_ = 0;
};

/// What loading the elements' data of a region whose composition was just confirmed found.
struct ConfirmResult {
  /// "Interpolation file Missing! Switching to Rutterford Model." when the models were switched
  /// to screened Rutherford for want of tables.
  std::optional<std::string> message;
};
/// Loads every element's tables and sets the region's status: 1 when all load, 2 (with both
/// cross-section models switched to screened Rutherford and the models selected again) when an
/// interpolated model lacks a table, 0 without elements.
ConfirmResult ConfirmRegionElements(Region& region, Simulation& simulation);
