#pragma once

#include <array>

class Element_Info;

// The characteristic lines of the elements: which shells the collector follows, their
// fluorescence yields, the relative weights of their lines and the detector's efficiency for
// them. Shell index 0 K, 1 LIII, 2 MV.

/// The names of the three shells as the ionisation cross sections are asked for them.
inline constexpr const char* kShellLineNames[3] = {"K****", "LIII*", "MV***"};

/// Each line's intensity per unit of its shell's emitted total after normalisation: entries 0-3
/// the K lines, 4-7 the L lines, 8 the M line (0 where the shell has no line factor).
std::array<double, 9> LineShares(const Element_Info& element);

/// Photons per ionisation reaching the detector, per steradian, for the shell's line: detector
/// efficiency × fluorescence yield × atoms per gram × shell electrons × constants.
double LineFactor(const Element_Info& element, const char* lineName);

/// Fluorescence yield of the shell named by `shellName` ("K…", "LIII…", "LII…", "LI…", "M…").
double FluorescenceYield(int z, const char* shellName);

/// Relative weights of the four K lines and their sum.
struct KWeights {
  std::array<double, 4> w;
  double sum;
};
KWeights KLineWeights(int z);

/// Fractions of the four L lines.
std::array<double, 4> LLineWeights(int z);

/// Efficiency of the energy-dispersive detector at photon energy E (keV): transmission of its
/// window layers below 7 keV, 1 up to 15 keV, absorption in 3 mm of silicon above.
float DetectorEfficiency(float energyKeV);
