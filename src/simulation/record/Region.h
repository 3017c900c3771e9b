#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/Element.h"
#include "simulation/record/OwnedList.h"

class Simulation;

/// Sample kinds: horizontal layers with bounds along z, or vertical grains with bounds along x.
enum SampleKind : int { MultiLayer = 0, GrainBoundary = 1 };

/// Substrate bounds: a region extended to infinity reaches this far (nm).
inline constexpr double SUBSTRATE_EXTENT = 1e10;

// One homogeneous region of the sample: a layer (bounds along z) or a grain (bounds along x),
// with its ordered element list. Lengths in nm, density in g/cm³.
class Region : public Linked<Region> {
 public:
  int index = 0;         ///< position in the region list from 0; set when written to a file
  int status = 0;        ///< 0 no usable element data, 1 ready, 2 an interpolation file missing
  int elementCount = 0;  ///< number of elements, set when the composition is confirmed
  OwnedList<Element_Info> elements;  ///< composition, in the order entered
  double density = 0.0;              ///< g/cm³
  double compositionValue = 0.0;     ///< kept for the composition editor; not used by tracking
  double lowerBound = 0.0;           ///< nm; z for layers, x for grains
  double upperBound = 0.0;           ///< nm
  double savedBound = 0.0;           ///< true outer bound of a region extended as substrate, else 0
  double reservedDouble = 0.0;
  int reservedInt1 = 0;
  int reservedInt2 = 0;
  int userDefinedDensity = 0;
  int userDefinedDistributions = 0;
  int colour = 0;       ///< RGB colour in displays, 0x00BBGGRR
  int colourIndex = 0;  ///< 0–6, see RegionColour
  std::string name = "Undefined";

  Region() = default;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
};

/// Display colour (0x00BBGGRR) of a colour index 0–6; indices outside wrap round the table.
int RegionColour(int colourIndex);

/// Thicknesses of the regions as the sample editor holds them, and its "Use Substrate" state.
struct EditedThicknesses {
  std::vector<double> thicknesses;  ///< nm, one per region in list order
  bool useSubstrate = false;
};

/// Turns one thickness per region (nm, list order) into region bounds and sets `sampleKind`,
/// `sampleBottom` and `lateralLimit`. For grain boundaries `grainThickness` becomes the sample
/// thickness. Throws quorel_error when the thickness count differs from the region count.
void LayOut(Simulation& simulation, const std::vector<double>& thicknesses, int kind,
            bool useSubstrate, double grainThickness);

/// The inverse of LayOut, used when the sample editor opens: recovers each thickness and the
/// substrate state, and clears every `savedBound`.
EditedThicknesses ThicknessesForEditing(Simulation& simulation);

/// Region containing the point (c = z for layers, x for grains; bounds inclusive, so a point on a
/// shared bound belongs to the earlier region). Falls back to the first region; null only when
/// the sample has no region.
Region* RegionOf(Simulation& simulation, double x, double z);

/// Region beyond the bound `side` (0 lower, 1 upper) of `region`: the nearest one in list order
/// on that side (after the region for the upper bound, before it for the lower) whose opposite
/// bound equals it exactly. Null when the plane is an outer face of the sample.
Region* NextRegion(Simulation& simulation, const Region& region, int side);

/// Checks the sample before a run; returns the message to show, or nothing when it is valid.
std::optional<std::string> Validate(const Simulation& simulation);

/// Deep copy of a region for a new point: every field and every element, in order, with the
/// X-ray arrays detached and, when `settings` generates X-rays, reallocated as zeros.
std::unique_ptr<Region> CopyRegion(const Region& source, const Simulation& settings);
