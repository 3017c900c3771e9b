#pragma once

#include <array>
#include <cstdint>

class Simulation;

// The two uniform generators. Each keeps one state for the whole program, shared by every
// Simulation, so that successive points continue one sequence.

/// Subtractive generator of Press et al. (1986). Initialises itself on its first draw and
/// whenever the Simulation's seed is negative; writes the seed word (1) back. Returns a value in
/// [1e-8, 1).
double PressRandom(Simulation& simulation);

/// MT19937. Seeded by SeedMersenneTwister, or with 4357 by its first draw when never seeded.
/// Returns a value in [1e-4, 0.99999]; words outside are skipped.
double MersenneTwisterRandom(Simulation& simulation);

/// Seeds the Mersenne Twister state from a 32-bit word by the 69069 recurrence; the next draw
/// regenerates the whole state.
void SeedMersenneTwister(std::uint32_t seed);

/// The next tempered 32-bit output of the Mersenne Twister (no rejection).
std::uint32_t MersenneTwisterWord();

/// The Mersenne Twister's 624 state words as they are now (for checking it against a reference).
const std::array<std::uint32_t, 624>& MersenneTwisterState();

/// Returns both generators to their state at program start: Press uninitialised, the Mersenne
/// Twister never seeded. For tests that need a fresh program.
void ResetRandomGenerators();
