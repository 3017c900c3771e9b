#include "models/Random.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::int32_t kPressSeed = 161803398;

}  // namespace

namespace press {

void Initialise(State& s, int& seedWord) {
  const std::int64_t seed = seedWord;
  const std::int64_t magnitude = seed < 0 ? -seed : seed;  // |INT_MIN| fits in 64 bits
  // The remainder keeps the sign of the dividend, as in C.
  std::int32_t mj = static_cast<std::int32_t>((kPressSeed - magnitude) % kBig);
  s.ma[55] = mj;
  // The words spread over the table in steps of 21 places (a table of the places, not a
  // remainder per word: electrons tracked side by side start a generator each).
  static constexpr auto kPlaces = [] {
    std::array<int, 55> places{};
    for (int i = 1; i <= 54; ++i) places[static_cast<std::size_t>(i)] = (21 * i) % 55;
    return places;
  }();
  std::int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const auto ii = static_cast<std::size_t>(kPlaces[static_cast<std::size_t>(i)]);
    s.ma[ii] = mk;
    mk = Reduced(WrappingDifference(mj, mk));
    mj = s.ma[ii];
  }
  // Four warming rounds: word i less word 1 + (i + 30) mod 55, which is a round of the draws.
  for (int k = 1; k <= 4; ++k) NextRound(s);
  s.inext = 55;  // the first draw makes the first round
  seedWord = 1;
  s.initialised = true;
}

}  // namespace press

namespace {

// MT19937 (Matsumoto and Nishimura, 1998).
constexpr int kN = 624;
constexpr int kM = 397;
constexpr std::uint32_t kMatrix = 0x9908b0dfU;
constexpr std::uint32_t kUpper = 0x80000000U;
constexpr std::uint32_t kLower = 0x7fffffffU;

void FillTwister(TwisterState& t, std::uint32_t seed) {
  t.mt[0] = seed;
  for (int i = 1; i < kN; ++i) t.mt[i] = 69069U * t.mt[i - 1];
}

void RegenerateTwister(TwisterState& t) {
  std::array<std::uint32_t, kN>& mt = t.mt;
  for (int k = 0; k < kN - 1; ++k) {
    const std::uint32_t y = (mt[k] & kUpper) | (mt[k + 1] & kLower);
    mt[k] = mt[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
  }
  const std::uint32_t y = (mt[kN - 1] & kUpper) | (mt[0] & kLower);
  mt[kN - 1] = mt[kM - 1] ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
  t.mti = 0;
}

}  // namespace

double PressRandom(RandomStream& stream) {
  return press::DrawFrom(stream.PressReady());
}

std::uint32_t MersenneTwisterWord(RandomStream& stream) {
  TwisterState& t = stream.twister;
  if (t.mti >= kN) {
    if (t.mti == kN + 1) FillTwister(t, 4357U);
    RegenerateTwister(t);
  }
  std::uint32_t y = t.mt[static_cast<std::size_t>(t.mti++)];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  return y;
}

double MersenneTwisterRandom(RandomStream& stream) {
  for (;;) {
    const double value = MersenneTwisterWord(stream) / 4294967295.0;
    if (value >= 1e-4 && value <= 0.99999) return value;
  }
}

void SeedMersenneTwister(RandomStream& stream, std::uint32_t seed) {
  FillTwister(stream.twister, seed);
  stream.twister.mti = kN;
}
