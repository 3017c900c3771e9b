#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "simulation/record/OwnedList.h"

/// Number of tabulated energies of the elastic cross-section tables.
inline constexpr std::size_t CROSS_SECTION_ENERGY_COUNT = 26;
/// Number of probability nodes of a tabulated scattering-angle row.
inline constexpr std::size_t ANGLE_NODE_COUNT = 200;

// One chemical element of one region: identity and constants, composition shares, the scratch
// cross section of the current tracking step, the elastic tables and the X-ray results.
// Units: densities g/cm³, atomic weight g/mol, energies keV, cross sections nm² (the total
// cross-section table is in units of 0.01 nm²), table angles in degrees.
class Element_Info : public Linked<Element_Info> {
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

 public:
  int z = 0;                         ///< atomic number; 0 for the vacuum pseudo-element
  std::array<char, 3> symbol{};      ///< at most two characters and a terminator
  double density = 0.0;              ///< pure-element density (g/cm³); −1 for an unknown symbol
  double atomicWeight = 0.0;         ///< A (g/mol)
  double ionisationPotential = 0.0;  ///< mean ionisation potential J (keV)
  double joyLuoK = 0.0;              ///< k = 0.734 · Z^0.037
  double fermiEnergy = 0.0;          ///< electron-gas constants: carried and stored only
  double fermiWaveNumber = 0.0;
  double plasmonEnergy = 0.0;
  double reservedDouble1 = 0.0;       ///< stored, always 0
  double reservedDouble2 = 0.0;       ///< stored, always 0
  int reservedInt = 0;                ///< stored, always 0
  double weightFraction = 0.0;        ///< mass fraction c in the region
  double atomicFraction = 0.0;        ///< atom fraction in the region
  double sigmaScratch = 0.0;          ///< total elastic cross section at the current step (nm²)
  double freePathScratch = 0.0;       ///< c·N_A·ρ/A in its region, set when tracking starts
  double reservedDouble3 = 0.0;       ///< stored, always 0
  int atomCount = 0;                  ///< atoms of this element in the region's formula
  std::array<float, 3> lineEnergy{};  ///< K, L, M line energies (keV)
  std::array<float, 3> edgeEnergy{};  ///< K, LIII, MV edge energies (keV)
  std::array<double, 3> generatedIntensity{};  ///< X-ray totals generated, K, LIII, MV
  std::array<double, 3> emittedIntensity{};    ///< X-ray totals emitted towards the detector
  /// Relative standard errors of the totals above, from batches of the point's electrons (0 when
  /// unknown).
  std::array<double, 3> generatedRelativeError{}, emittedRelativeError{};
  std::array<double, 9> lineIntensity{};  ///< four K, four L and one M line intensities
  /// Total elastic cross sections at the tabulated energies (0.01 nm²).
  std::array<double, CROSS_SECTION_ENERGY_COUNT> totalCrossSectionTable{};
  /// Scattering angles (degrees): row = energy index, column = probability node. Single
  /// precision, as the tables are stored.
  std::array<std::array<float, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT> angleTable{};

  // The log-log interpolations of the elastic tables done at every collision, prepared once per
  // table interval: the logarithm at the interval's start and the slope, kept beside the table
  // values they were computed from and computed again when those change. They start from NaN
  // sources, which match nothing.
  struct TotalInterval {
    double lowValue, highValue;  ///< table values the interval was prepared from
    double logLow;               ///< ln of the value at the start
    double slope;                ///< Δ ln σ / Δ ln E
  };
  struct AngleInterval {
    float lowValue, highValue;  ///< table angles the interval was prepared from
    double logLow;              ///< ln of the angle at the start
    double slope;               ///< Δ ln θ / Δ ln P
  };
  /// Total cross section between tabulated energies i and i + 1.
  mutable std::array<TotalInterval, CROSS_SECTION_ENERGY_COUNT> totalIntervals = [] {
    std::array<TotalInterval, CROSS_SECTION_ENERGY_COUNT> a{};
    a.fill({kNaN, kNaN, 0.0, 0.0});
    return a;
  }();
  /// Scattering angle of energy row i between probability nodes j and j + 1.
  mutable std::array<std::array<AngleInterval, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT>
      angleIntervals = [] {
        std::array<std::array<AngleInterval, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT> a{};
        for (auto& row : a) row.fill({kNaNf, kNaNf, 0.0, 0.0});
        return a;
      }();

  /// Per energy row: the draw from which on every interval of the row's angle interpolation
  /// lies above e² degrees, and the draw below which every one lies below 7.2 degrees; NaN
  /// where none is known. Hints for the deflection, which still checks the angles themselves;
  /// LoadFich sets them from the angles it loads.
  static constexpr std::array<double, CROSS_SECTION_ENERGY_COUNT> kUnknownDraws = [] {
    std::array<double, CROSS_SECTION_ENERGY_COUNT> a{};
    a.fill(kNaN);
    return a;
  }();
  std::array<double, CROSS_SECTION_ENERGY_COUNT> wideAngleDraw = kUnknownDraws;
  std::array<double, CROSS_SECTION_ENERGY_COUNT> smallAngleDraw = kUnknownDraws;
  /// Sets wideAngleDraw and smallAngleDraw from the angle table.
  void PrepareAngleDrawHints();

  // X-ray intensity by depth slice and by radial ring, index K, LIII, MV; each holds
  // `xrayDepthDivisions` entries once allocated and is empty before.
  std::array<std::vector<double>, 3> depthGenerated;
  std::array<std::vector<double>, 3> depthEmitted;
  std::array<std::vector<double>, 3> radialGenerated;
  std::array<std::vector<double>, 3> radialEmitted;

  /// Frees the twelve X-ray arrays (they read as absent afterwards).
  void DetachXRayArrays();
  /// Replaces the twelve X-ray arrays by new ones of `divisions` zeros.
  void AllocateXRayArrays(std::size_t divisions);
  /// True when the twelve X-ray arrays are allocated.
  bool HasXRayArrays() const { return !depthGenerated[0].empty(); }

  /// Result codes of LoadFich.
  enum LoadResult : int { Loaded = 0, TotalFileMissing = 1, PartialFileMissing = 2 };

  /// Loads the elastic tables from "INT/r<symbol>.tot" and "INT/r<symbol>.r" in the program's
  /// folder. A missing total file returns 1 without trying the other; a missing angle file
  /// returns 2 with the total table loaded. A short file fills what it holds and leaves the
  /// remaining entries as they were. Each missing file is logged as an error.
  int LoadFich();

  /// File stem of the element's tables: "r" and the lower-case symbol, a one-letter symbol
  /// doubled ("rau" for Au, "rcc" for C).
  std::string DataFileStem() const;
};
