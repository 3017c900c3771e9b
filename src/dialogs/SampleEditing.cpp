/*
 * Edits a Simulation's regions in place as a list of rows. From construction until Finish, each
 * region's lower bound holds its thickness, and Finish hands those thicknesses to LayOut. Rows are
 * found by walking the region list. A selection is turned into region pointers before anything is
 * removed or moved, so row numbers never shift partway through an operation. Cut and Copy fill a
 * private clipboard that Paste copies from again each time. Saving stacks the thicknesses into
 * bounds for the file and converts them back afterwards; loading reads the file once into a trial
 * Simulation before it replaces the regions.
 */
#include "dialogs/SampleEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "models/SelectModels.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/simul.h"

namespace {

// Cross-section model codes, matching the radio button ids of the physics model page: 0 is Mott by
// interpolation, 3 is Rutherford (Murata).
constexpr int kMottInterpolation = 0;
constexpr int kRutherfordMurata = 3;

// Formats one number into a 64-byte buffer, and snprintf truncates rather than overflows; with
// "%.2f nm", 12.5 gives "12.50 nm".
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// Thickness of each region from its bounds, and their sum.
double BoundsToThicknesses(Simulation& simulation) {
  // Expects real bounds in each region, e.g. [10, 30] becomes a lower bound of 20. The returned
  // total of all thicknesses is stored as sampleBottom.
  double total = 0.0;
  for (Region& region : simulation.regions) {
    region.lowerBound = region.upperBound - region.lowerBound;
    total += region.lowerBound;
  }
  return total;
}

}  // namespace

// Replaces each region's lower bound with its thickness, row by row in list order, so
// edited.thicknesses needs one entry per region. For grain boundaries, sampleBottom passes the
// grain depth into grainThickness and is then zeroed. For multi-layer it becomes the summed
// thickness, so 10 and 20 nm give 30.
SampleEditing::SampleEditing(Simulation& simulation) : simulation_(simulation) {
  const EditedThicknesses edited = ThicknessesForEditing(simulation_);
  int row = 0;
  double total = 0.0;
  for (Region& region : simulation_.regions) {
    region.lowerBound = edited.thicknesses[static_cast<std::size_t>(row++)];
    total += region.lowerBound;
  }
  useSubstrate = edited.useSubstrate;
  kind = simulation_.sampleKind;
  grainThickness = kind == GrainBoundary ? simulation_.sampleBottom : 1e9;
  simulation_.sampleBottom = kind == GrainBoundary ? 0.0 : total;
  // New layers continue the cycle of seven colours after the last region: a last index of 6 makes
  // the next 0.
  colourCounter_ =
      simulation_.regions.empty() ? 0 : (simulation_.regions.back()->colourIndex + 1) % 7;
}

int SampleEditing::Count() const {
  return static_cast<int>(simulation_.regions.size());
}

// Walks the list to the row. Any row outside 0..Count()-1, negative included, yields the last
// region, so the list must not be empty.
Region& SampleEditing::RegionAt(int row) {
  int index = 0;
  for (Region& region : simulation_.regions) {
    if (index++ == row) return region;
  }
  return *simulation_.regions.back();
}

std::vector<LayerRow> SampleEditing::Rows() {
  std::vector<LayerRow> rows;
  const int count = Count();
  int index = 0;
  for (Region& region : simulation_.regions) {
    // Refreshes each region's colour from its index as a side effect, keeping the list and the
    // regions in step.
    region.colour = RegionColour(region.colourIndex);
    // With a substrate, the last row is the substrate, and for grain boundaries the first row is
    // as well; three grain rows show Substrate, 10.00 nm, Substrate.
    const bool substrate =
        useSubstrate && (index == count - 1 || (kind == GrainBoundary && index == 0));
    rows.push_back({region.name, region.colourIndex,
                    substrate ? std::string("Substrate") : Format("%.2f nm", region.lowerBound)});
    ++index;
  }
  return rows;
}

std::string SampleEditing::ThicknessText(int row) {
  return Format("%.2f nm", RegionAt(row).lowerBound);
}

std::optional<std::string> SampleEditing::SetThickness(int row, const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod takes only the leading number, so "12 nm" gives 12. "abc", "0", "-3", "inf" and "2e9"
  // are refused, and the row keeps its thickness.
  if (end == start || !std::isfinite(value) || value <= 0.0 || value > 1e9) {
    return "The thickness must be a number of nanometres above 0 and at most 1e9 (\"" + text +
           "\" is not).";
  }
  RegionAt(row).lowerBound = value;
  return std::nullopt;
}

int SampleEditing::AddLayer(int markRow) {
  auto region = std::make_unique<Region>();
  region->lowerBound = kNewLayerThickness;
  region->name = "Undefined";
  region->colourIndex = colourCounter_;
  region->colour = RegionColour(region->colourIndex);
  colourCounter_ = (colourCounter_ + 1) % 7;
  // An out-of-range mark such as -1 appends the layer; otherwise it goes right after the mark, at
  // row markRow + 1.
  if (markRow < 0 || markRow >= Count()) {
    simulation_.regions.push_back(std::move(region));
    return Count() - 1;
  }
  simulation_.regions.insert_after(&RegionAt(markRow), std::move(region));
  return markRow + 1;
}

std::vector<Region*> SampleEditing::Selected(std::vector<int> rows) {
  // Sorts, removes duplicates and drops rows out of range, so {3, 1, 3, 9} with four rows gives
  // the regions of rows 1 and 3. All pointers are gathered first because removing a region shifts
  // the rows after it.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<Region*> regions;
  for (int row : rows) {
    if (row >= 0 && row < Count()) regions.push_back(&RegionAt(row));
  }
  return regions;
}

std::optional<std::string> SampleEditing::Remove(std::vector<int> rows) {
  const std::vector<Region*> regions = Selected(std::move(rows));
  if (regions.empty()) return std::string(kNoSelectedLayer);
  for (Region* region : regions) simulation_.regions.remove(region);
  return std::nullopt;
}

std::optional<std::string> SampleEditing::Cut(std::vector<int> rows) {
  // The clipboard is emptied even when the selection turns out to be empty.
  clipboard_.clear();
  const std::vector<Region*> regions = Selected(std::move(rows));
  if (regions.empty()) return std::string(kNoSelectedLayer);
  // push_front reverses the selection, so rows 1 and 3 leave the clipboard holding 3, 1. Paste's
  // repeated insert after one mark turns this back into 1, 3.
  for (Region* region : regions) clipboard_.push_front(simulation_.regions.remove(region));
  return std::nullopt;
}

std::optional<std::string> SampleEditing::Copy(std::vector<int> rows) {
  clipboard_.clear();
  const std::vector<Region*> regions = Selected(std::move(rows));
  if (regions.empty()) return std::string(kNoSelectedLayer);
  for (Region* region : regions) {
    std::unique_ptr<Region> copy = CopyRegion(*region, simulation_);
    copy->lowerBound = region->lowerBound;  // the thickness travels with the copy
    clipboard_.push_front(std::move(copy));
  }
  return std::nullopt;
}

int SampleEditing::Paste(int markRow) {
  if (clipboard_.empty()) return 0;
  // Pastes after the mark if it is valid, otherwise after the last region, otherwise (when there
  // are no regions) at the front.
  Region* after = markRow >= 0 && markRow < Count() ? &RegionAt(markRow)
                  : simulation_.regions.empty()     ? nullptr
                                                    : simulation_.regions.back();
  int pasted = 0;
  for (const Region& region : clipboard_) {
    // Each paste makes new copies, so the clipboard keeps its own regions and can be pasted any
    // number of times.
    std::unique_ptr<Region> copy = CopyRegion(region, simulation_);
    copy->lowerBound = region.lowerBound;
    if (after == nullptr) {
      simulation_.regions.push_front(std::move(copy));  // each before the previous: selected order
    } else {
      simulation_.regions.insert_after(after, std::move(copy));
    }
    ++pasted;
  }
  return pasted;
}

std::optional<std::string> SampleEditing::Finish() {
  // A sample without regions skips validation and is still laid out.
  if (!simulation_.regions.empty()) {
    if (auto problem = Validate(simulation_)) return problem;
  }
  std::vector<double> thicknesses;
  // Thicknesses are collected in row order; this is the order LayOut receives them in.
  for (const Region& region : simulation_.regions) thicknesses.push_back(region.lowerBound);
  simulation_.lateralLimit = 1e10;
  simulation_.sampleKind = kind;
  LayOut(simulation_, thicknesses, kind, useSubstrate, grainThickness);
  return std::nullopt;
}

std::optional<std::string> SampleEditing::SaveSample(const std::string& path) {
  // The regions are stored stacked from 0, whatever the kind, and turned back into thicknesses.
  double running = 0.0;
  // Thicknesses of 10 and 20 nm become bounds [0, 10] and [10, 30] for the file.
  for (Region& region : simulation_.regions) {
    const double thickness = region.lowerBound;
    region.lowerBound = running;
    region.upperBound = running + thickness;
    running += thickness;
  }
  std::string error;
  const bool saved = WriteFileAtomically(
      path, [this](std::ostream& out) { simulation_.Write(out); }, &error);
  // Runs whether or not the write succeeded, so the editor always gets its thicknesses back;
  // sampleBottom becomes their sum.
  simulation_.sampleBottom = BoundsToThicknesses(simulation_);
  if (!saved) return error;
  sampleFile = path;
  return std::nullopt;
}

std::optional<std::string> SampleEditing::LoadSample(const std::string& path) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return std::string("File not found!");
  // Read once aside: a damaged file must not cost the sample that is there.
  Simulation trial;
  std::string told;
  // Messages from the trial read are gathered one per line and appended to the refusal when there
  // are any; a non-zero return means the file was not read whole.
  if (trial.read(probe, [&told](const std::string& text, const std::string&) {
        told += (told.empty() ? "" : "\n") + text;
      }) != 0) {
    return path + " is not a whole sample file: the sample is left as it was." +
           (told.empty() ? std::string() : "\n" + told);
  }
  probe.close();
  // The file is opened again so the real read starts at its beginning, and the regions are cleared
  // before the file's regions are read.
  std::ifstream in(path, std::ios::binary);
  simulation_.regions.clear();
  simulation_.read(in);
  // The file holds stacked bounds, which are turned back into thicknesses here.
  simulation_.sampleBottom = BoundsToThicknesses(simulation_);
  sampleFile = path;
  return std::nullopt;
}

// Status rules, applied element by element: a loaded element lifts 0 to 1 but never lowers 2. A
// missing total or partial table matters only while that model is Mott by interpolation; both
// models then become Rutherford and the status becomes 2. After that switch, later missing tables
// no longer match, so the message is set at most once.
ConfirmResult ConfirmRegionElements(Region& region, Simulation& simulation) {
  ConfirmResult result;
  region.status = 0;
  region.elementCount = static_cast<int>(region.elements.size());
  for (Element_Info& element : region.elements) {
    const int loaded = element.LoadFich();
    if (loaded == Element_Info::Loaded) {
      if (region.status == 0) region.status = 1;
    } else if ((loaded == Element_Info::TotalFileMissing &&
                simulation.totalCrossSectionModel == kMottInterpolation) ||
               (loaded == Element_Info::PartialFileMissing &&
                simulation.partialCrossSectionModel == kMottInterpolation)) {
      result.message = "Interpolation file Missing! Switching to Rutterford Model.";
      simulation.totalCrossSectionModel = kRutherfordMurata;
      simulation.partialCrossSectionModel = kRutherfordMurata;
      SelectModels(simulation);
      region.status = 2;
    }
  }
  // Runs after all loading, so any element with density -1 leaves the region at 0 even when the
  // others loaded.
  for (const Element_Info& element : region.elements) {
    if (element.density == -1.0) region.status = 0;  // an unknown element cannot be tracked
  }
  return result;
}
