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

bool SameStart(const RingStart& a, const RingStart& b) {
  return SameBits(a.x0, b.x0) && SameBits(a.y0, b.y0) && SameBits(a.dx, b.dx) &&
         SameBits(a.dy, b.dy) && SameBits(a.a, b.a) && SameBits(a.b, b.b) && SameBits(a.c, b.c) &&
         SameBits(a.r0, b.r0) && SameBits(a.r1, b.r1) && SameBits(a.rMin, b.rMin) &&
         a.outerIn == b.outerIn && a.firstOut == b.firstOut && a.outerOut == b.outerOut &&
         a.midRing == b.midRing;
}

// The four-at-once start is the one-at-a-time start to the last bit, and cutting from it gives
// the same pieces as cutting from scratch: over flights of every scale against the rings (short
// ones inside a ring, ones crossing many circles, through the axis, beyond the last ring), and
// degenerate ones (a point, non-finite ends) that it must leave to the scalar cut.
TEST(Rings, FourAtOnceCutsAsOneAtATime) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int n = 500;
  const float step = 3.2224312f;
  int vectorLanes = 0, segments = 0;
  for (int round = 0; round < 20000; ++round) {
    float x0[4], y0[4], x1[4], y1[4];
    for (int j = 0; j < 4; ++j) {
      const float scale = std::ldexp(1.0f, static_cast<int>(generator() % 24) - 4);
      const float reach = std::ldexp(1.0f, static_cast<int>(generator() % 14) - 2);
      x0[j] = reach * 10.0f * unit(generator);
      y0[j] = reach * 10.0f * unit(generator);
      x1[j] = x0[j] + scale * unit(generator);
      y1[j] = y0[j] + scale * unit(generator);
      switch (generator() % 64) {
        case 0:
          x1[j] = x0[j], y1[j] = y0[j];
          break;  // a point
        case 1:
          x1[j] = -x0[j], y1[j] = -y0[j];
          break;  // through the axis
        case 2:
          x0[j] = inf;
          break;
        case 3:
          y1[j] = nan;
          break;
        case 4:
          x0[j] = 3e19f, x1[j] = -3e19f;
          break;  // the quadratic overflows
        case 5:
          x1[j] = x0[j], y1[j] = y0[j] + 1e-30f;
          break;
        default:
          break;
      }
    }
    float rows[4][4];
    const float* rowOf[4];
    for (int j = 0; j < 4; ++j) {
      rows[j][0] = x0[j], rows[j][1] = y0[j], rows[j][2] = x1[j], rows[j][3] = y1[j];
      rowOf[j] = rows[j];
    }
    RingStart starts[4];
    const int prepared = PrepareRings4(rowOf, step, n, starts);
    for (int j = 0; j < 4; ++j) {
      ++segments;
      std::vector<RingPiece> expected, actual;
      CutIntoRings(x0[j], y0[j], x1[j], y1[j], step, n, expected);
      if (!((prepared >> j) & 1)) continue;
      ++vectorLanes;
      const RingStart one = PrepareRings(x0[j], y0[j], x1[j], y1[j], step, n);
      ASSERT_TRUE(SameStart(starts[j], one))
          << x0[j] << " " << y0[j] << " " << x1[j] << " " << y1[j];
      CutPrepared(starts[j], step, n, actual);
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t p = 0; p < actual.size(); ++p) {
        EXPECT_EQ(actual[p].ring, expected[p].ring);
        EXPECT_TRUE(SameBits(actual[p].fraction, expected[p].fraction));
      }
    }
  }
#if defined(__AVX2__)
  EXPECT_GT(vectorLanes, segments * 9 / 10);
#else
  EXPECT_EQ(vectorLanes, 0);
#endif
}

}  // namespace
