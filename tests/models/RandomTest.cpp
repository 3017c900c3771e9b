#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <sstream>

#include "models/PressDraw.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "simulation/record/simul.h"

namespace {

// An independent MT19937 core (the standard library's) loaded with our 624 state words.
std::mt19937 ReferenceFromState(const std::array<std::uint32_t, 624>& words) {
  std::stringstream state;
  for (std::uint32_t word : words) state << word << ' ';
  state << 624;  // libstdc++ stores the word index last; 624 regenerates before the next output
  std::mt19937 reference;
  state >> reference;
  return reference;
}

TEST(MersenneTwister, MatchesAnIndependentCoreAfterSeeding) {
  for (std::uint32_t seed : {1u, 4357u, 0x9abcdef0u, 847463920u}) {
    SCOPED_TRACE(seed);
    RandomStream stream;
    SeedMersenneTwister(stream, seed);
    const auto& words = stream.twister.mt;
    // The 69069 recurrence fills the state.
    EXPECT_EQ(words[0], seed);
    EXPECT_EQ(words[1], static_cast<std::uint32_t>(69069ull * seed));
    std::mt19937 reference = ReferenceFromState(words);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(MersenneTwisterWord(stream), reference()) << "word " << i;
    }
  }
}

TEST(MersenneTwister, NeverSeededStartsFrom4357) {
  Simulation simulation;  // Press is the default generator: nothing asks to seed the Twister
  RandomStream stream;
  TakeTwisterSeed(simulation, stream);
  const std::uint32_t first = MersenneTwisterWord(stream);
  std::array<std::uint32_t, 624> words{};
  words[0] = 4357;
  for (int i = 1; i < 624; ++i) words[i] = 69069u * words[i - 1];
  std::mt19937 reference = ReferenceFromState(words);
  EXPECT_EQ(first, reference());
  for (int i = 0; i < 700; ++i) ASSERT_EQ(MersenneTwisterWord(stream), reference());
}

TEST(MersenneTwister, DeviatesStayInsideTheAcceptedBandAndSelectionRestarts) {
  Simulation simulation;
  simulation.randomGenerator = 1;
  simulation.seed = 12345;
  SelectModels(simulation);
  RandomStream stream;
  for (int i = 0; i < 10; ++i) MersenneTwisterRandom(stream);  // wherever the stream stands,
  TakeTwisterSeed(simulation, stream);                         // the selection restarts it
  std::vector<double> first;
  for (int i = 0; i < 5000; ++i) {
    const double r = simulation.randomFn(stream);
    ASSERT_GE(r, 1e-4);
    ASSERT_LE(r, 0.99999);
    first.push_back(r);
  }
  TakeTwisterSeed(simulation, stream);  // asked once: taking it again changes nothing
  EXPECT_NE(simulation.randomFn(stream), first[0]);
  SelectModels(simulation);  // same seed: the same sequence again
  TakeTwisterSeed(simulation, stream);
  for (double expected : first) ASSERT_EQ(simulation.randomFn(stream), expected);
}

TEST(PressRandom, InitialisesFromTheSeedAndWritesItBack) {
  RandomStream stream;
  Simulation a;
  a.seed = 0;
  stream.Follow(a.seed);
  const double firstOfZero = PressRandom(stream);
  EXPECT_EQ(a.seed, 1);
  EXPECT_GE(firstOfZero, 1e-8);
  EXPECT_LT(firstOfZero, 1.0);

  // Once initialised, a non-negative seed does not restart the sequence.
  const double second = PressRandom(stream);
  EXPECT_NE(second, firstOfZero);

  // A negative seed re-initialises at the next draw (|−0| = 0 is not negative; use −1 vs 1).
  a.seed = -1;
  const double fromMinusOne = PressRandom(stream);
  EXPECT_EQ(a.seed, 1);
  RandomStream fresh;
  Simulation b;
  b.seed = 1;
  fresh.Follow(b.seed);
  EXPECT_EQ(PressRandom(fresh), fromMinusOne);
}

TEST(PressRandom, ClockSizedSeedsStayInRange) {
  // Seeds above MSEED (161803398) leave a negative word in the state; the arithmetic wraps
  // as on a two's-complement machine (the sanitizer build checks that no signed overflow is
  // left) and every deviate stays in [1e-8, 1).
  RandomStream stream;
  Simulation s;
  s.seed = 850000000;
  stream.Follow(s.seed);
  for (int i = 0; i < 200000; ++i) {
    const double r = PressRandom(stream);
    ASSERT_GE(r, 1e-8);
    ASSERT_LT(r, 1.0);
  }
}

// A stream draws one sequence for whichever Simulation it follows (the points of a run), and two
// streams (two runs, two worker threads) never disturb each other's.
TEST(PressRandom, OneSequencePerStreamSharedByItsSimulations) {
  Simulation a, b, alone;
  a.seed = -77;
  RandomStream stream;
  std::vector<double> interleaved;
  for (int i = 0; i < 10; ++i) {
    stream.Follow(i % 2 ? b.seed : a.seed);
    interleaved.push_back(PressRandom(stream));
  }
  alone.seed = -77;
  RandomStream other, disturbing;
  Simulation noise;
  noise.seed = -5;
  other.Follow(alone.seed);
  disturbing.Follow(noise.seed);
  for (double expected : interleaved) {
    PressRandom(disturbing);
    EXPECT_EQ(PressRandom(other), expected);
  }

  // Binding the Press generator again does not restart it.
  alone.randomGenerator = 0;
  const double next = PressRandom(other);
  SelectModels(alone);
  TakeTwisterSeed(alone, other);
  EXPECT_NE(alone.randomFn(other), next);
  for (int i = 0; i < 20000; ++i) {
    const double r = alone.randomFn(other);
    ASSERT_GE(r, 1e-8);
    ASSERT_LT(r, 1.0);
  }
}

}  // namespace

namespace {

// A seed above the generator's constant 161803398 (every clock seed after mid-2005) leaves a
// negative word in its table; no draw may then reach 1 (a launch spot would take the logarithm
// of a number above 1 and become NaN).
TEST(PressRandom, LargeSeedsStayInsideTheUnitInterval) {
  for (int seed : {161803399, 900000000, 2147483647, -2147483647}) {
    RandomStream stream;
    Simulation s;
    s.seed = seed;
    stream.Follow(s.seed);
    double smallest = 1.0, largest = 0.0;
    for (int i = 0; i < 200000; ++i) {
      const double u = PressRandom(stream);
      smallest = std::min(smallest, u);
      largest = std::max(largest, u);
    }
    EXPECT_GE(smallest, 1e-8) << seed;
    EXPECT_LT(largest, 1.0) << seed;
  }
}

// The published generator, one word per draw (the two indices walking round the table), against
// the draws that make a whole round of 55 words at once, and against four taken at once from
// every place in a round. A seed far above the generator's constant draws again now and then.
TEST(PressRandom, RoundsAndDrawsAheadAreTheWordByWordGenerator) {
  int redraws = 0;
  for (int seed : {0, 1, 12345, 161803399, 900000000, -2147483647}) {
    SCOPED_TRACE(seed);
    press::State state;
    int seedWord = seed;
    press::Initialise(state, seedWord);
    std::array<std::int32_t, 56> ma = state.ma;
    int inext = 0, inextp = 31;
    const auto oneByOne = [&] {
      for (;;) {
        if (++inext == 56) inext = 1;
        if (++inextp == 56) inextp = 1;
        std::int32_t mj = press::WrappingDifference(ma[inext], ma[inextp]);
        if (mj < 0) mj = press::WrappingDifference(mj, -press::kBig);
        ma[inext] = mj;
        const double value = mj * 1e-9;
        if (value >= 1e-8 && value < 1.0) return value;
      }
    };
    for (int i = 0; i < 100000; ++i) {
      const int count = 1 + i % 4;
      double ahead[4];
      const press::State before = state;
      // The four-lane draw and its word-by-word twin: the same answer, values and state.
      press::State twin = state;
      double twinAhead[4];
      const bool twinTook = press::TakeAheadOneByOne(twin, count, twinAhead);
      if (count > 1 && press::TakeAhead(state, count, ahead)) {
        ASSERT_TRUE(twinTook);
        ASSERT_EQ(twin.inext, state.inext);
        for (int j = 0; j < count; ++j) ASSERT_EQ(twinAhead[j], ahead[j]);
        for (int j = 0; j < count; ++j) ASSERT_EQ(ahead[j], oneByOne()) << "draw " << i;
      } else {
        if (count > 1) {
          ASSERT_FALSE(twinTook);
        }
        for (int j = 0; j < count; ++j) {
          ASSERT_EQ(press::DrawFrom(state), oneByOne()) << "draw " << i;
        }
        // Taken ahead, a draw that is drawn again leaves the state as it was.
        if (count > 1 && before.inext <= 51 && state.inext - before.inext != count) {
          ++redraws;
          press::State tried = before;
          EXPECT_FALSE(press::TakeAhead(tried, count, ahead));
          EXPECT_EQ(tried.inext, before.inext);
        }
      }
    }
  }
  EXPECT_GT(redraws, 0);  // the last seed's
}

}  // namespace
