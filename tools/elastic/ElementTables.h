#pragma once

#include <array>
#include <filesystem>
#include <vector>

#include "DiracPartialWaves.h"

namespace elastic {

/// The 200 cumulative probabilities P(1) … P(200) at which the angle tables are stored: steps of
/// 0.009 up to 0.9, of 0.0016 up to 0.98 and of 0.0004 up to 1.
std::array<double, 200> ProbabilityNodes();

/// The tables of one element at a list of energies.
struct ElementTableRows {
  std::vector<double> energiesKeV;
  std::vector<double> sigma;                   ///< total cross sections (0.01 nm^2)
  std::vector<std::array<float, 200>> angles;  ///< degrees at P(1) … P(200)
};

/// Options of the production run.
struct TableOptions {
  bool exchange = true;
  bool muffinTin = false;  ///< the atom in its solid (Wigner-Seitz radius from the element table)
  PhaseShiftOptions phaseShifts{1e-9, 1e-7, 1.0, 1e-11, 20000};
  int angles = 6001;
};

/// Radius (Bohr) of the sphere one atom of the pure element fills in its solid.
double WignerSeitzRadius(int z);

/// Computes the total cross section and the angle quantiles of element Z at each energy.
ElementTableRows ComputeElementTables(int z, const std::vector<double>& energiesKeV,
                                      const TableOptions& options = {});

/// Writes "<stem>.tot" and "<stem>.r" into `folder` in the little-endian layouts the program
/// reads (26 records of two doubles; 26 rows of 200 floats); each file is written to a temporary
/// name and renamed into place.
void WriteElementFiles(const std::filesystem::path& folder, const std::string& stem,
                       const ElementTableRows& rows);

}  // namespace elastic
