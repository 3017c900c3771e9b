#pragma once

#include <array>

class Simulation;
class Trajectory;
class Element_Info;
class Region;

// Characteristic X-ray generation and emission. Every flight of a finished trajectory ionises
// the K, LIII and MV shells of the elements of its region in proportion to the ionisation cross
// section at its mean energy and to its length; the production is summed per element as totals,
// by depth slice (φ(ρz)) and by ring around the beam, each as generated and as emitted (after
// absorption on the way to the detector). Shell index 0 K, 1 LIII, 2 MV.

/// Adds the X-rays of one finished trajectory to the elements' totals and arrays.
void AccumulateXRays(Simulation& simulation, const Trajectory& trajectory);

/// Fraction of the photons of the emitter's shell `shell` produced at (x, z) in `region` that
/// leave the sample towards the detector (take-off angle and azimuth of the Simulation).
double EmissionFactor(const Simulation& simulation, const Element_Info& emitter, int shell,
                      double x, double z, const Region& region);

/// At the end of a point: φ(ρz) relative to a free-standing film one slice thick, rings per unit
/// area and electron, totals per electron and steradian with fluorescence yield and detector
/// efficiency. Nothing happens before the first electron.
void NormaliseXRays(Simulation& simulation);

/// After a change of the detector angles (and a rebuilt absorption table): the emitted depth
/// distributions again from the generated ones (each slice emitting from its middle depth), each
/// shell's emitted total as its generated total times the generation-weighted escaping fraction,
/// and each line as its share of its shell.
void RecomputeEmission(Simulation& simulation);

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
