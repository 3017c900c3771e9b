#pragma once

#include <cstddef>

// Inner-shell ionisation cross sections Q (barn, 1e-24 cm²) of atomic number Z for an electron of
// energy E (keV) and a shell whose edge is Ec (keV); the line name ("K****", "LIII*", "MV***")
// selects the shell where a model distinguishes them. Every model gives 0 when Ec > E.

/// Pouchou's form 65144·d·ln U / (U^m Ec²) with shell-dependent m and d.
double Pouchou(int z, float edgeKeV, float energyKeV, const char* lineName);
/// Brown and Powell: 65144·e·ln U / (Ec E).
double BrownPowell(int z, float edgeKeV, float energyKeV, const char* lineName);
/// Casnati et al. (1982), with its relativistic factors.
double Casnati(int z, float edgeKeV, float energyKeV, const char* lineName);
/// What `count` flights at one edge produce by Casnati's cross section: out[i] is exactly
/// float(Casnati(…, edge, energy[i], …) × lengths[i]). Where the processor has vector lanes, a
/// shorter evaluation is taken whenever its result, by its known error, cannot round to another
/// float; the few that could are taken by the formula itself.
void CasnatiProduction(float edgeKeV, const float* energyKeV, const double* lengths,
                       std::size_t count, float* out);
/// Gryzinski's classical binary-encounter form.
double Gryzinsky(int z, float edgeKeV, float energyKeV, const char* lineName);
/// Jakoby's relativistic Bethe-type form.
double Jakoby(int z, float edgeKeV, float energyKeV, const char* lineName);
