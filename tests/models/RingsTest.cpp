#include "models/xray/Rings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
// or many, through the axis, from it, beyond the last ring), ones whose ends or nearest points
// lie on a circle or within a few units in the last place of it, ones from next to the axis,
// and degenerate ones (a point, non-finite ends, an overflowing quadratic) that it must leave
// to the scalar cut.
TEST(Rings, EightAtOnceCutsAsOneAtATime) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int n = 500;
  // The ring widths of the samples, and one too small for the quotients by its reciprocal.
  const float steps[] = {3.2224312f, 0.37f, 41.0f, 1e-20f};
  int vectorCut = 0, segments = 0;
  std::vector<std::array<float, 4>> byStep[4];
  // A value moved by up to three units in the last place either way.
  const auto nudge = [&](float v) {
    for (int u = static_cast<int>(generator() % 7) - 3; u != 0; u += u > 0 ? -1 : 1) {
      v = std::nextafter(v, u > 0 ? inf : -inf);
    }
    return v;
  };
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
        case 8:  // from near a circle to it, or a few units in the last place off it
          x1 = nudge(static_cast<float>(1 + generator() % 9) * step), y1 = 0.0f;
          x0 = x1 * (generator() % 2 ? 0.9f : 1.1f), y0 = 0.0f;
          break;
        case 9:  // touching a circle, or passing it closely, at its nearest point
          y0 = y1 = nudge(4.0f * step);
          x0 = -scale, x1 = 0.5f * scale;
          break;
        case 10:  // from the axis
          x0 = y0 = 0.0f;
          break;
        case 11:  // from a hair's breadth off it (squares too small for single precision)
          x0 = 1e-25f * unit(generator), y0 = 1e-30f;
          break;
        default:
          break;
      }
    }
    const int count = round % 3 == 0 ? static_cast<int>(generator() % 8) + 1 : 8;
    for (int j = 0; j < count; ++j) {
      byStep[round % 4].push_back({rows[j][0], rows[j][1], rows[j][2], rows[j][3]});
    }
  }
  // Each width's segments all in one call (groups of eight in stretches, the last ones
  // partial), and in calls of one to eight.
  for (std::size_t w = 0; w < 4; ++w) {
    const float step = steps[w];
    const std::vector<std::array<float, 4>>& rows = byStep[w];
    std::vector<float> columns[4];
    std::vector<std::uint32_t> flights;
    RingPieces expected, whole, inCalls;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      for (std::size_t c = 0; c < 4; ++c) columns[c].push_back(rows[j][c]);
      flights.push_back(static_cast<std::uint32_t>(j));
      CutIntoRings(rows[j][0], rows[j][1], rows[j][2], rows[j][3], step, n, expected, flights[j]);
    }
    const auto from = [&](std::size_t j, std::size_t count) {
      return RingSegments{columns[0].data() + j, columns[1].data() + j, columns[2].data() + j,
                          columns[3].data() + j, flights.data() + j,    count};
    };
    vectorCut += CutAllIntoRings(from(0, rows.size()), step, n, whole);
    segments += static_cast<int>(rows.size());
    for (std::size_t j = 0; j < rows.size();) {
      const std::size_t count = std::min<std::size_t>(1 + j % 8, rows.size() - j);
      CutAllIntoRings(from(j, count), step, n, inCalls);
      j += count;
    }
    for (const RingPieces* actual : {&whole, &inCalls}) {
      ASSERT_EQ(actual->size(), expected.size()) << "width " << step;
      for (std::size_t p = 0; p < expected.size(); ++p) {
        const RingPiece &a = (*actual)[p], &e = expected[p];
        ASSERT_EQ(a.ring, e.ring) << "width " << step << " piece " << p;
        ASSERT_TRUE(SameBits(a.fraction, e.fraction)) << "width " << step << " piece " << p;
        ASSERT_EQ(a.flight, e.flight) << "width " << step << " piece " << p;
      }
    }
  }
#if defined(__AVX2__)
  EXPECT_GT(vectorCut, segments / 4);
#else
  EXPECT_EQ(vectorCut, 0);
#endif
}

}  // namespace
