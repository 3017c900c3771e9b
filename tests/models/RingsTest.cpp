#include "models/xray/Rings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Eight at once gives the pieces of one at a time, to the last bit and in the same order: over
// flights of every scale against the rings (short ones inside a ring, ones crossing one circle
// or many, through the axis, beyond the last ring), and degenerate ones (a point, non-finite
// ends, an overflowing quadratic) that it must leave to the scalar cut.
TEST(Rings, EightAtOnceCutsAsOneAtATime) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int n = 500;
  // The ring widths of the samples, and one too small for the quotients by its reciprocal.
  const float steps[] = {3.2224312f, 0.37f, 41.0f, 1e-20f};
  int vectorCut = 0, segments = 0;
  for (int round = 0; round < 12000; ++round) {
    const float step = steps[round % 4];
    float rows[8][4];
    for (auto& row : rows) {
      const float scale = step * std::ldexp(1.0f, static_cast<int>(generator() % 24) - 6);
      const float reach = step * std::ldexp(1.0f, static_cast<int>(generator() % 14) - 4);
      float& x0 = row[0];
      float& y0 = row[1];
      float& x1 = row[2];
      float& y1 = row[3];
      x0 = reach * 10.0f * unit(generator);
      y0 = reach * 10.0f * unit(generator);
      x1 = x0 + scale * unit(generator);
      y1 = y0 + scale * unit(generator);
      switch (generator() % 64) {
        case 0:
          x1 = x0, y1 = y0;
          break;  // a point
        case 1:
          x1 = -x0, y1 = -y0;
          break;  // through the axis
        case 2:
          x0 = inf;
          break;
        case 3:
          y1 = nan;
          break;
        case 4:
          x0 = 3e19f, x1 = -3e19f;
          break;  // the quadratic overflows
        case 5:
          x1 = x0, y1 = y0 + 1e-30f;
          break;
        case 6:
        case 7:  // from a circle outwards, and one unit in the last place inside it
          x0 = 7.0f * step, y0 = 0.0f;
          x1 = x0 + scale, y1 = 0.0f;
          if (generator() % 2) x0 = std::nextafter(x0, 0.0f);
          break;
        default:
          break;
      }
    }
    const int count = round % 3 == 0 ? static_cast<int>(generator() % 8) + 1 : 8;
    const float* rowOf[8];
    std::uint32_t flights[8];
    for (int j = 0; j < 8; ++j) {
      rowOf[j] = rows[std::min(j, count - 1)];
      flights[j] = static_cast<std::uint32_t>(round * 8 + j);
    }
    std::vector<RingPiece> expected, actual;
    for (int j = 0; j < count; ++j) {
      CutIntoRings(rows[j][0], rows[j][1], rows[j][2], rows[j][3], step, n, expected, flights[j]);
    }
    vectorCut += CutIntoRings8(rowOf, count, step, n, flights, actual);
    segments += count;
    ASSERT_EQ(actual.size(), expected.size()) << "round " << round;
    for (std::size_t p = 0; p < actual.size(); ++p) {
      ASSERT_EQ(actual[p].ring, expected[p].ring) << "round " << round << " piece " << p;
      ASSERT_TRUE(SameBits(actual[p].fraction, expected[p].fraction));
      ASSERT_EQ(actual[p].flight, expected[p].flight);
    }
  }
#if defined(__AVX2__)
  EXPECT_GT(vectorCut, segments / 4);
#else
  EXPECT_EQ(vectorCut, 0);
#endif
}

}  // namespace
