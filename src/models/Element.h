#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "simulation/OwnedList.h"

/// Number of tabulated energies of the elastic cross-section tables.
inline constexpr std::size_t CROSS_SECTION_ENERGY_COUNT = 26;
/// Number of probability nodes of a tabulated scattering-angle row.
inline constexpr std::size_t ANGLE_NODE_COUNT = 200;

// One chemical element of one region: identity and constants, composition shares, the scratch
// cross section of the current tracking step, the elastic tables and the X-ray results.
// Units: densities g/cm³, atomic weight g/mol, energies keV, cross sections nm² (the total
// cross-section table is in units of 0.01 nm²), table angles in degrees.
class Element_Info : public Linked<Element_Info> {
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
  double reservedDouble3 = 0.0;       ///< stored, always 0
  int atomCount = 0;                  ///< atoms of this element in the region's formula
  std::array<float, 3> lineEnergy{};  ///< K, L, M line energies (keV)
  std::array<float, 3> edgeEnergy{};  ///< K, LIII, MV edge energies (keV)
  std::array<double, 3> generatedIntensity{};  ///< X-ray totals generated, K, LIII, MV
  std::array<double, 3> emittedIntensity{};    ///< X-ray totals emitted towards the detector
  std::array<double, 9> lineIntensity{};       ///< four K, four L and one M line intensities
  /// Total elastic cross sections at the tabulated energies (0.01 nm²).
  std::array<double, CROSS_SECTION_ENERGY_COUNT> totalCrossSectionTable{};
  /// Scattering angles (degrees): row = energy index, column = probability node. Single
  /// precision, as the tables are stored.
  std::array<std::array<float, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT> angleTable{};

  // Logarithms of the elastic tables for the log-log interpolation done at every collision, each
  // kept beside the table value it was taken from and taken again when that value changes
  // (CachedLog): they start as (0, −∞), the logarithm of 0.
  static constexpr double kLogOfZero = -std::numeric_limits<double>::infinity();
  mutable std::array<double, CROSS_SECTION_ENERGY_COUNT> logTotalSource{};
  mutable std::array<double, CROSS_SECTION_ENERGY_COUNT> logTotal = [] {
    std::array<double, CROSS_SECTION_ENERGY_COUNT> a{};
    a.fill(kLogOfZero);
    return a;
  }();
  mutable std::array<std::array<double, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT>
      logAngleSource{};
  mutable std::array<std::array<double, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT> logAngle =
      [] {
        std::array<std::array<double, ANGLE_NODE_COUNT>, CROSS_SECTION_ENERGY_COUNT> a{};
        for (auto& row : a) row.fill(kLogOfZero);
        return a;
      }();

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
