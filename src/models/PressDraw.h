#pragma once
// The draw of the subtractive generator of Press et al. (Knuth's method with MBIG = 1e9 and
// MSEED = 161803398), inline for the tracking loop; PressRandom is the same draw.
#include <array>
#include <cstdint>

#include "models/FastMath.h"

namespace press {

constexpr std::int32_t kBig = 1000000000;

// 32-bit two's-complement subtraction. With seeds above MSEED (every clock seed since 2005) the
// state holds a negative word and the subtractions can leave the int32 range; the published
// generator relies on them wrapping, which signed arithmetic does not promise.
inline std::int32_t WrappingDifference(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The state after a round: ma[1 … 55] hold the round's words, the draws to come in order, and
// inext the last one drawn (55: the round is used up, and the next draw makes a new one).
struct State {
  std::array<std::int32_t, 56> ma{};  // ma[1 … 55]
  int inext = 55;
  bool initialised = false;
};
/// Fills the state from the seed word and writes 1 back into it. Out of line and cold: the draw
/// itself stays small.
[[gnu::noinline, gnu::cold]] void Initialise(State& state, int& seed);

/// A word brought back into 0 … MBIG − 1 from below, as the published generator does: MBIG
/// added where the word is negative, by a mask rather than a branch (the sign is as good as
/// random, and a branch on it would be mispredicted every other word).
QUOREL_ALWAYS_INLINE std::int32_t Reduced(std::int32_t mj) {
  const std::uint32_t negative = static_cast<std::uint32_t>(mj >> 31);  // all ones or zero
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(mj) +
                                   (negative & static_cast<std::uint32_t>(kBig)));
}

/// The next 55 words at once. The generator takes word i less word i + 31 (the indices counted
/// round 1 … 55): for i ≤ 24 that word is still the last round's, beyond it already this
/// round's, 24 places back. Neither loop's words depend on others less than 24 places back, so
/// the compiler runs both eight words at a time; they give the words 55 draws one by one would.
QUOREL_ALWAYS_INLINE void NextRound(State& s) {
  std::int32_t* m = s.ma.data();
  for (int i = 1; i <= 24; ++i) m[i] = Reduced(WrappingDifference(m[i], m[i + 31]));
  for (int i = 25; i <= 55; ++i) m[i] = Reduced(WrappingDifference(m[i], m[i - 24]));
  s.inext = 0;
}

/// Whether a word's value is kept as a draw (otherwise the next word is drawn instead).
QUOREL_ALWAYS_INLINE bool Drawable(double value) {
  return value >= 1e-8 && value < 1.0;
}

/// One draw from an initialised state.
QUOREL_ALWAYS_INLINE double DrawFrom(State& s) {
  for (;;) {
    if (s.inext == 55) [[unlikely]]
      NextRound(s);
    const double value = s.ma[static_cast<std::size_t>(++s.inext)] * 1e-9;
    // Below 1e-8 a number is drawn again, and so is one of 1 or more: a seed larger than the
    // generator's own constant (a clock seed is) leaves a negative word in the table, and the
    // subtraction can then exceed the modulus. Seeds below it never reach 1, so their sequences
    // are unchanged.
    if (Drawable(value)) return value;
  }
}

/// TakeAhead word by word: the twin of the four-lane TakeAhead4, and what runs where there are
/// no vector lanes.
QUOREL_ALWAYS_INLINE bool TakeAheadOneByOne(State& s, int count, double out[4]) {
  if (s.inext > 55 - 4) return false;
  for (int j = 0; j < count; ++j) {
    const double value = s.ma[static_cast<std::size_t>(s.inext + 1 + j)] * 1e-9;
    if (!Drawable(value)) return false;
    out[j] = value;
  }
  s.inext += count;
  return true;
}

}  // namespace press

#include "models/PressDraw4.h"

namespace press {

/// The next `count` draws (at most four) at once into `out`, when the round still holds four
/// words and none of the `count` is drawn again: the values DrawFrom would give, with the state
/// left as after them. False, with nothing drawn, otherwise.
QUOREL_ALWAYS_INLINE bool TakeAhead(State& s, int count, double out[4]) {
#if QUOREL_VECTOR_MATH
  return TakeAhead4(s, count, out);
#else
  return TakeAheadOneByOne(s, count, out);
#endif
}

/// The state, initialised first when it never was or the seed word is negative (a new seed to
/// start from).
QUOREL_ALWAYS_INLINE State& Ready(State& state, int& seed) {
  if (seed < 0 || !state.initialised) Initialise(state, seed);
  return state;
}

}  // namespace press
