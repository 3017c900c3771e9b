#pragma once
// The draw of the subtractive generator of Press et al. (Knuth's method with MBIG = 1e9 and
// MSEED = 161803398), inline for the tracking loop; PressRandom is the same draw.
#include <array>
#include <cstdint>

#include "models/FastMath.h"
#include "simulation/simul.h"

namespace press {

constexpr std::int32_t kBig = 1000000000;

// 32-bit two's-complement subtraction. With seeds above MSEED (every clock seed since 2005) the
// state holds a negative word and the subtractions can leave the int32 range; the published
// generator relies on them wrapping, which signed arithmetic does not promise.
inline std::int32_t WrappingDifference(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

struct State {
  std::array<std::int32_t, 56> ma{};  // ma[1 … 55]
  int inext = 0;
  int inextp = 0;
  bool initialised = false;
};
// Each thread has its own generator: the run driver's worker threads draw their own streams,
// and the thread that runs a sequential point keeps exactly its sequence.
inline thread_local State gState;

/// Fills the state from the Simulation's seed and writes the seed word (1) back. Out of line and
/// cold: the draw itself stays small.
[[gnu::noinline, gnu::cold]] void Initialise(Simulation& simulation);

/// One draw from an initialised state.
QUOREL_ALWAYS_INLINE double DrawFrom(State& s) {
  for (;;) {
    if (++s.inext == 56) s.inext = 1;
    if (++s.inextp == 56) s.inextp = 1;
    std::int32_t mj = WrappingDifference(s.ma[s.inext], s.ma[s.inextp]);
    if (mj < 0) mj = WrappingDifference(mj, -kBig);
    s.ma[s.inext] = mj;
    const double value = mj * 1e-9;
    // Below 1e-8 a number is drawn again, and so is one of 1 or more: a seed larger than the
    // generator's own constant (a clock seed is) leaves a negative word in the table, and the
    // subtraction can then exceed the modulus. Seeds below it never reach 1, so their sequences
    // are unchanged.
    if (value >= 1e-8 && value < 1.0) return value;
  }
}

/// This thread's state, initialised first when it never was or the Simulation's seed is
/// negative (a new seed to start from).
QUOREL_ALWAYS_INLINE State& Ready(Simulation& simulation) {
  if (simulation.seed < 0 || !gState.initialised) Initialise(simulation);
  return gState;
}

/// One draw, as PressRandom.
QUOREL_ALWAYS_INLINE double Draw(Simulation& simulation) {
  return DrawFrom(Ready(simulation));
}

}  // namespace press
