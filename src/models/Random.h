#pragma once

#include <array>
#include <cstdint>

#include "models/PressDraw.h"

// The two uniform generators, as values that a run owns. A run keeps one RandomStream, so that
// its successive points continue one sequence; each worker thread of a threaded tick draws from
// its own. Nothing of them is global: two runs never share or disturb a sequence.

/// The Mersenne Twister's state: 624 words and the word index (625: never seeded).
struct TwisterState {
  std::array<std::uint32_t, 624> mt{};
  int mti = 625;
};

class RandomStream {
 public:
  RandomStream() = default;
  /// A copy continues the same sequences from the same states, with its own seed word.
  RandomStream(const RandomStream& other) : press(other.press), twister(other.twister) {}
  RandomStream& operator=(const RandomStream& other) {
    press = other.press;
    twister = other.twister;
    return *this;
  }

  /// The seed word the Press generator initialises from (when it never was, or the word is
  /// negative) and writes 1 back into: the `seed` of the Simulation being tracked, which
  /// Launch and Track point it at. Until then the stream's own word, 0.
  void Follow(int& seedWord) { seedWord_ = &seedWord; }
  /// Back to the stream's own seed word, before the Simulation followed goes away.
  void Unfollow() { seedWord_ = &ownSeed_; }
  int& SeedWord() { return *seedWord_; }

  /// The Press state, initialised first when the seed word asks for it.
  QUOREL_ALWAYS_INLINE press::State& PressReady() { return press::Ready(press, *seedWord_); }

  press::State press;    ///< starts uninitialised
  TwisterState twister;  ///< starts never seeded

 private:
  int ownSeed_ = 0;
  int* seedWord_ = &ownSeed_;
};

/// Subtractive generator of Press et al. (1986). Initialises itself on its first draw and
/// whenever the seed word is negative; writes the seed word (1) back. Returns a value in
/// [1e-8, 1).
double PressRandom(RandomStream& stream);

/// MT19937. Seeded by SeedMersenneTwister, or with 4357 by its first draw when never seeded.
/// Returns a value in [1e-4, 0.99999]; words outside are skipped.
double MersenneTwisterRandom(RandomStream& stream);

/// Seeds the Mersenne Twister state from a 32-bit word by the 69069 recurrence; the next draw
/// regenerates the whole state.
void SeedMersenneTwister(RandomStream& stream, std::uint32_t seed);

/// The next tempered 32-bit output of the Mersenne Twister (no rejection).
std::uint32_t MersenneTwisterWord(RandomStream& stream);
