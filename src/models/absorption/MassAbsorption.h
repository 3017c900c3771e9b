#pragma once

#include <array>
#include <cstddef>
#include <string>

class Simulation;

// Mass absorption coefficients μ/ρ (cm²/g) of the elements for X-ray photons. Photon energies E
// in keV, wavelengths λ = 12.3981 / E in Å.
//
// Up to 1.01 keV the coefficients come from two tables measured at fixed line energies
// ("INT/kcoeff.prn" and "INT/lcoeff.prn" beside the program), interpolated between their
// columns; above, from Heinrich's edge-wise parametrisation; the window materials of the X-ray
// detector from Zaluzec's power laws.

/// The photon energies (keV) at which the two low-energy tables hold coefficients.
inline constexpr std::array<double, 14> MAC_REFERENCE_ENERGIES = {0.183, 0.277, 0.392, 0.452, 0.525,
                                                                  0.573, 0.637, 0.677, 0.705, 0.776,
                                                                  0.848, 0.852, 0.93,  1.012};

/// Absorption edges per element: K, L1, L2, L3, M1, M2, M3, M4, M5 and the next lower edge (N1),
/// in keV, 0 where the edge does not exist; row Z for Z = 0 … 100.
inline constexpr std::size_t MAC_EDGE_COUNT = 10;
inline constexpr std::size_t MAC_EDGE_TABLE_SIZE = 101;
extern const std::array<std::array<double, MAC_EDGE_COUNT>, MAC_EDGE_TABLE_SIZE> MAC_EDGE_TABLE;

/// What went wrong while looking coefficients up, for the caller to tell the user once.
struct MacProblems {
  bool tablesMissing = false;  ///< a low-energy table file could not be opened
};

/// μ/ρ of element Z at photon energy E: the low-energy tables up to 1.01 keV, Heinrich's
/// parametrisation above. Problems are logged, and noted in `problems` when given.
float MassAbsorption(float energyKeV, int z, MacProblems* problems = nullptr);

/// μ/ρ from the low-energy tables, interpolated linearly between the two tabulated energies
/// around E, extrapolated log-log from 0.277 and 0.392 keV below 0.183 keV and linearly from
/// 0.93 and 1.012 keV above 1.012 keV. Hydrogen comes from Zaluzec's law. The tables are read
/// afresh on every call. −1 outside E ≤ 1.6 keV and Z = 3 … 94; 0 (after log records, and
/// `problems` noted for a missing file) when a table file is missing or damaged.
float HenkeEbisuMac(float energyKeV, int z, MacProblems* problems = nullptr);

/// Heinrich's parametrisation μ/ρ = C·Z⁴/A·λⁿ·(1 − exp((b − E)/a)) with the coefficient set of
/// the edge interval in which E falls. −1 for Z outside 1 … 100.
float ParametrisedMac(float wavelengthAngstrom, int z);

/// Zaluzec's coefficients of the detector window materials (H, Be, C, O, Al, Si, Au) between
/// 185 and 1487 eV, and hydrogen at any energy; other energies go to MassAbsorption, other
/// elements in that band give −1.
float ZaluzecMac(float wavelengthAngstrom, int z);

/// Fills `absorptionTable` for every emitter and absorber element of the sample (distinct by
/// symbol) and the K, L and M line of each emitter. Returns the message to show the user when a
/// low-energy table could not be read ("Kcoeff.prn or Lcoeff.prn not found!"), "" otherwise.
std::string BuildAbsorptionTable(Simulation& simulation);
