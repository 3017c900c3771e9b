#include "models/xray/Rings8.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <bit>
#include <limits>

#include "models/xray/RingCut.h"

using namespace ring_cut;

namespace {

// PrepareRings' values for eight segments, one lane each, and the lanes that were prepared.
struct Prepared8 {
  __m256 x0, y0, dx, dy, a, b, c, r0, r1, rMin;
  __m256i outerIn, firstOut, outerOut;
  int lanes = 0;
};

// RingOfQuotient lane by lane.
__m256i RingOfQuotient8(__m256 k, int n) {
  const __m256 inside = _mm256_cmp_ps(k, _mm256_set1_ps(static_cast<float>(n - 1)), _CMP_LT_OQ);
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(n - 1)),
                                              _mm256_castsi256_ps(_mm256_cvttps_epi32(k)), inside));
}

// The radii of a group, as Radius and RingOf take them: the squares and their sum in double,
// the quotient by Δ a division.
struct ExactRadii {
  float step;
  int n;

  __m256 Radius(const Prepared8& p, __m256 t) {
    const __m256 x = _mm256_add_ps(p.x0, _mm256_mul_ps(t, p.dx));
    const __m256 y = _mm256_add_ps(p.y0, _mm256_mul_ps(t, p.dy));
    const auto radius = [](__m128 xs, __m128 ys) {
      const __m256d X = _mm256_cvtps_pd(xs), Y = _mm256_cvtps_pd(ys);
      return _mm256_cvtpd_ps(
          _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(X, X), _mm256_mul_pd(Y, Y))));
    };
    return _mm256_set_m128(radius(_mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(y, 1)),
                           radius(_mm256_castps256_ps128(x), _mm256_castps256_ps128(y)));
  }
  __m256i RingOf(__m256 r) const {
    return RingOfQuotient8(_mm256_div_ps(r, _mm256_set1_ps(step)), n);
  }
};

// The radii of a group in single precision, for its decisions alone. A radius r serves the cut
// only to be compared with the circles kΔ (k = 1 … n) and to give its ring, r/Δ truncated, and
// both come out the same for any value within a few units in the last place of r unless r/Δ is
// about as close to a whole number. So √(x² + y²) is taken in single precision and r/Δ as r
// times 1/Δ, and a lane whose quotient q lies within 10⁻⁵·q of a whole number (or is not a
// number, or infinite) is in doubt: a group with a lane in doubt is computed again with
// ExactRadii. A coordinate too small for its square in single precision is no matter: below
// 2⁻⁶³ for both, the radius is far inside the first circle for any Δ of at least 2⁻⁴⁰, and
// smaller widths are left to ExactRadii.
constexpr float kNearCircle = 1e-5f;
constexpr float kQuickWidth = 0x1p-40f;

struct QuickRadii {
  __m256 inverse;  ///< 1/Δ in every lane
  int n;
  __m256 doubt = _mm256_setzero_ps();

  __m256 Radius(const Prepared8& p, __m256 t) {
    const __m256 x = _mm256_add_ps(p.x0, _mm256_mul_ps(t, p.dx));
    const __m256 y = _mm256_add_ps(p.y0, _mm256_mul_ps(t, p.dy));
    const __m256 r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)));
    const __m256 q = _mm256_mul_ps(r, inverse);
    const __m256 apart = _mm256_andnot_ps(
        _mm256_set1_ps(-0.0f), _mm256_sub_ps(q, _mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT)));
    doubt = _mm256_or_ps(
        doubt, _mm256_cmp_ps(apart, _mm256_mul_ps(q, _mm256_set1_ps(kNearCircle)), _CMP_NGE_UQ));
    return r;
  }
  __m256i RingOf(__m256 r) const { return RingOfQuotient8(_mm256_mul_ps(r, inverse), n); }
};

// PrepareRings' operations, lane by lane, up to the circles to try (not the midpoint's ring).
template <class Radii>
Prepared8 Prepare8(const RingSegments& segments, std::size_t at, int n, Radii& radii) {
  Prepared8 p;
  const __m256 x0 = _mm256_loadu_ps(segments.x0 + at), y0 = _mm256_loadu_ps(segments.y0 + at);
  const __m256 x1 = _mm256_loadu_ps(segments.x1 + at), y1 = _mm256_loadu_ps(segments.y1 + at);
  p.x0 = x0;
  p.y0 = y0;
  p.dx = _mm256_sub_ps(x1, x0);
  p.dy = _mm256_sub_ps(y1, y0);
  p.a = _mm256_add_ps(_mm256_mul_ps(p.dx, p.dx), _mm256_mul_ps(p.dy, p.dy));
  const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  p.b = _mm256_mul_ps(two, _mm256_add_ps(_mm256_mul_ps(x0, p.dx), _mm256_mul_ps(y0, p.dy)));
  p.c = _mm256_add_ps(_mm256_mul_ps(x0, x0), _mm256_mul_ps(y0, y0));
  const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  p.lanes = _mm256_movemask_ps(_mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(p.a, zero, _CMP_GT_OQ), _mm256_cmp_ps(p.a, infinity, _CMP_LT_OQ)),
      _mm256_cmp_ps(_mm256_andnot_ps(signBit, p.b), infinity, _CMP_LT_OQ)));
  if (p.lanes == 0) return p;
  const __m256 v = _mm256_div_ps(_mm256_xor_ps(p.b, signBit), _mm256_mul_ps(two, p.a));
  const __m256 nearest =
      _mm256_blendv_ps(_mm256_blendv_ps(v, one, _mm256_cmp_ps(one, v, _CMP_LT_OQ)), zero,
                       _mm256_cmp_ps(v, zero, _CMP_LT_OQ));
  p.r0 = radii.Radius(p, zero);
  p.r1 = radii.Radius(p, one);
  p.rMin = _mm256_blendv_ps(
      _mm256_blendv_ps(radii.Radius(p, nearest), p.r1, _mm256_cmp_ps(nearest, one, _CMP_EQ_OQ)),
      p.r0, _mm256_cmp_ps(nearest, zero, _CMP_EQ_OQ));
  const __m256i last = _mm256_set1_epi32(n - 1);
  p.outerIn = _mm256_min_epi32(last, radii.RingOf(p.r0));
  p.firstOut = _mm256_max_epi32(_mm256_set1_epi32(1),
                                _mm256_add_epi32(radii.RingOf(p.rMin), _mm256_set1_epi32(1)));
  p.outerOut = _mm256_min_epi32(last, radii.RingOf(p.r1));
  return p;
}

// Everything the eight-lane cut found for eight segments: the lanes it prepared (PrepareRings'
// values, for the lanes with more circles to try, which CutPrepared then cuts, and the ring of
// their midpoints), the lanes it cut whole, and the lanes that have a cut. A lane cut whole has
// its first piece (the one before its cut, or its only piece where there is none) and its last
// piece written out as 16-byte rows, a RingPiece and 4 more bytes: lane j in rows[.][j % 4],
// in the lower half for j < 4.
struct Cut8 {
  Prepared8 p;
  alignas(32) float rows[2][4][8];
  alignas(32) int midRings[8];
  int simple = 0, cuts = 0;
};
static_assert(sizeof(RingPiece) == 12, "a piece is the first 12 bytes of a row");

// Eight pieces, one lane each, as rows: lane j in rows[j % 4], its lower half for j < 4.
void StoreRows(__m256 rings, __m256 fractions, __m256 flights, float rows[4][8]) {
  const __m256 low = _mm256_unpacklo_ps(rings, fractions);   // r0 f0 r1 f1 | r4 f4 r5 f5
  const __m256 high = _mm256_unpackhi_ps(rings, fractions);  // r2 f2 r3 f3 | r6 f6 r7 f7
  const __m256 lowFlights = _mm256_unpacklo_ps(flights, flights);
  const __m256 highFlights = _mm256_unpackhi_ps(flights, flights);
  _mm256_store_ps(rows[0], _mm256_shuffle_ps(low, lowFlights, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_store_ps(rows[1], _mm256_shuffle_ps(low, lowFlights, _MM_SHUFFLE(3, 2, 3, 2)));
  _mm256_store_ps(rows[2], _mm256_shuffle_ps(high, highFlights, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_store_ps(rows[3], _mm256_shuffle_ps(high, highFlights, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Lane j of a prepared group as PrepareRings' start, with the given ring as midRing.
RingStart StartOf(const Prepared8& p, int midRing, int j) {
  const auto lane = [j](const __m256i& v) {
    alignas(32) int k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), v);
    return k[j];
  };
  return {p.x0[j],         p.y0[j],          p.dx[j],          p.dy[j], p.a[j],
          p.b[j],          p.c[j],           p.r0[j],          p.r1[j], p.rMin[j],
          lane(p.outerIn), lane(p.firstOut), lane(p.outerOut), midRing};
}

// The vector part of the cut of eight segments after PrepareRings' (out.p), with the given
// radii.
template <class Radii>
void CutStage(const RingSegments& segments, std::size_t at, float step, Cut8& out, Radii& radii) {
  const Prepared8& p = out.p;
  out.simple = 0;
  if (p.lanes == 0) return;
  // A segment with at most one circle to try (inward from its start or outward to its end)
  // is cut here, lane by lane: CutPrepared's steps for that one circle.
  const __m256 stepV = _mm256_set1_ps(step), zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f), signBit = _mm256_set1_ps(-0.0f);
  const __m256i ones = _mm256_set1_epi32(1);
  const auto above = [&](__m256i k) {  // k ≥ 1 and kΔ > rMin
    return _mm256_and_ps(
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(k, _mm256_setzero_si256())),
        _mm256_cmp_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(k), stepV), p.rMin, _CMP_GT_OQ));
  };
  const __m256 inward = above(p.outerIn);                             // one circle inward or more
  const __m256 inwardTwo = above(_mm256_sub_epi32(p.outerIn, ones));  // two or more
  const __m256 outward =
      _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_add_epi32(p.outerOut, ones), p.firstOut));
  const __m256 outwardTwo = _mm256_castsi256_ps(_mm256_cmpgt_epi32(p.outerOut, p.firstOut));
  out.simple = p.lanes & ~_mm256_movemask_ps(_mm256_or_ps(_mm256_or_ps(inwardTwo, outwardTwo),
                                                          _mm256_and_ps(inward, outward)));

  // The circle and its root.
  const __m256i k = _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(p.firstOut), _mm256_castsi256_ps(p.outerIn), inward));
  const __m256 R = _mm256_mul_ps(_mm256_cvtepi32_ps(k), stepV);
  const __m256 below = _mm256_or_ps(
      _mm256_and_ps(inward, _mm256_cmp_ps(R, p.r0, _CMP_LT_OQ)),
      _mm256_andnot_ps(inward, _mm256_and_ps(outward, _mm256_cmp_ps(R, p.r1, _CMP_LT_OQ))));
  const __m256 discriminant =
      _mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(p.b, p.b),
                                  _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), p.a),
                                                _mm256_sub_ps(p.c, _mm256_mul_ps(R, R)))),
                    zero);
  const __m256 root = _mm256_sqrt_ps(discriminant);
  const __m256 signedRoot = _mm256_blendv_ps(root, _mm256_xor_ps(root, signBit), inward);
  const __m256 t = _mm256_div_ps(_mm256_add_ps(_mm256_xor_ps(p.b, signBit), signedRoot),
                                 _mm256_mul_ps(_mm256_set1_ps(2.0f), p.a));
  const __m256 fromStart = _mm256_sub_ps(t, zero);
  const __m256 cut = _mm256_and_ps(
      below, _mm256_and_ps(_mm256_cmp_ps(fromStart, _mm256_set1_ps(0.001f), _CMP_GE_OQ),
                           _mm256_cmp_ps(t, one, _CMP_LT_OQ)));
  // The piece before the cut, and the last piece (the whole segment when there is no cut).
  // CutPrepared reads the midpoint's ring only for a segment with no circle to try: the last
  // piece's ring stands for it (with no cut it is the midpoint's).
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i firstRing =
      radii.RingOf(radii.Radius(p, _mm256_mul_ps(half, _mm256_add_ps(zero, t))));
  const __m256 lastCut = _mm256_blendv_ps(zero, t, cut);
  const __m256i lastRing =
      radii.RingOf(radii.Radius(p, _mm256_mul_ps(half, _mm256_add_ps(lastCut, one))));
  const __m256 lastFraction = _mm256_sub_ps(one, lastCut);
  const __m256 flights = _mm256_loadu_ps(reinterpret_cast<const float*>(segments.flights + at));
  StoreRows(_mm256_blendv_ps(_mm256_castsi256_ps(lastRing), _mm256_castsi256_ps(firstRing), cut),
            _mm256_blendv_ps(lastFraction, fromStart, cut), flights, out.rows[0]);
  StoreRows(_mm256_castsi256_ps(lastRing), lastFraction, flights, out.rows[1]);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.midRings), lastRing);
  out.cuts = _mm256_movemask_ps(cut);
}

// The whole vector part of the cut of eight segments, with the given radii.
template <class Radii>
void ComputeWith(const RingSegments& segments, std::size_t at, float step, int n, Cut8& out,
                 Radii& radii) {
  out.p = step > 0.0f ? Prepare8(segments, at, n, radii) : Prepared8{};
  CutStage(segments, at, step, out, radii);
}

// RingOf(Radius(s, t)) by QuickRadii' steps for one point, and by Radius where it is in doubt.
int QuickRingAt(const RingStart& s, float t, float step, float inverse, int n) {
  const float x = s.x0 + t * s.dx, y = s.y0 + t * s.dy;
  const float q = std::sqrt(x * x + y * y) * inverse;
  if (!(std::fabs(q - std::nearbyint(q)) >= q * kNearCircle)) return RingOf(Radius(s, t), step, n);
  return RingOfQuotient(q, n);
}

// Appends the pieces of the first `count` segments of a computed group, from `at` on, in order.
void Emit8(const Cut8& g, const RingSegments& segments, std::size_t at, int count, float step,
           float inverse, int n, RingPieces& pieces) {
  const std::uint32_t* flights = segments.flights + at;
  RingPiece* base = pieces.Room(16);
  RingPiece* out = base;
  for (int j = 0; j < count; ++j) {
    if ((g.simple >> j) & 1) {
      // Both rows written, the second over the first's spare bytes, and counted as many as
      // there are pieces (no branch on the cut: it is there for about every other segment).
      const auto half = static_cast<std::size_t>(4 * (j / 4));
      auto* row = reinterpret_cast<float*>(out);
      _mm_storeu_ps(row, _mm_load_ps(&g.rows[0][j % 4][half]));
      _mm_storeu_ps(row + 3, _mm_load_ps(&g.rows[1][j % 4][half]));
      out += 1 + ((g.cuts >> j) & 1);
      continue;
    }
    pieces.Grow(static_cast<std::size_t>(out - base));
    if ((g.p.lanes >> j) & 1) {
      // Its radii were QuickRadii' (no lane of the group in doubt) or ExactRadii: either way
      // they decide every circle as Radius' would.
      const RingStart start = StartOf(g.p, g.midRings[j], j);
      if (step >= kQuickWidth) {
        CutWith(start, step, pieces, flights[j],
                [&](float t) { return QuickRingAt(start, t, step, inverse, n); });
      } else {
        CutWith(start, step, pieces, flights[j],
                [&](float t) { return RingOf(Radius(start, t), step, n); });  // CutPrepared
      }
    } else {
      const std::size_t i = at + static_cast<std::size_t>(j);
      CutIntoRings(segments.x0[i], segments.y0[i], segments.x1[i], segments.y1[i], step, n, pieces,
                   flights[j]);
    }
    base = pieces.Room(16);
    out = base;
  }
  pieces.Grow(static_cast<std::size_t>(out - base));
}

}  // namespace

int CutAllIntoRings8(const RingSegments& segments, float step, int n, RingPieces& pieces) {
  const std::size_t count = segments.count;
  // The groups of a stretch are first all computed, then all appended: the vector work of one
  // group does not wait for the appending of the one before. A last group of fewer than eight
  // is copied out, its last segment repeated.
  constexpr std::size_t kStretch = 16;
  Cut8 cuts[kStretch];  // about 12 KiB of the stack
  float tail[4][8];
  std::uint32_t tailFlights[8];
  const std::size_t whole = count / 8 * 8;
  RingSegments last{tail[0], tail[1], tail[2], tail[3], tailFlights, 8};
  for (std::size_t j = 0; whole < count && j < 8; ++j) {
    const std::size_t i = std::min(whole + j, count - 1);
    tail[0][j] = segments.x0[i];
    tail[1][j] = segments.y0[i];
    tail[2][j] = segments.x1[i];
    tail[3][j] = segments.y1[i];
    tailFlights[j] = segments.flights[i];
  }
  const auto group = [&](std::size_t at, std::size_t& from) -> const RingSegments& {
    from = at < whole ? at : 0;
    return at < whole ? segments : last;
  };
  // 1/Δ, taken once for the quick radii of every group.
  const float reciprocal = 1.0f / step;
  const __m256 inverse = _mm256_set1_ps(reciprocal);
  const bool quick = step >= kQuickWidth;
  int together = 0;
  for (std::size_t first = 0; first < count; first += 8 * kStretch) {
    const std::size_t end = std::min(count, first + 8 * kStretch);
    const std::size_t groups = (end - first + 7) / 8;
    // The vector part with QuickRadii, in two passes over the groups (each group's work is one
    // long chain of square roots and divisions: cut in two, the processor runs more groups'
    // chains at once); again with ExactRadii for a group with a lane in doubt.
    int doubts[kStretch] = {};
    for (std::size_t g = 0; quick && g < groups; ++g) {
      std::size_t from;
      const RingSegments& in = group(first + 8 * g, from);
      QuickRadii radii{inverse, n};
      cuts[g].p = Prepare8(in, from, n, radii);
      doubts[g] = _mm256_movemask_ps(radii.doubt);
    }
    for (std::size_t g = 0; g < groups; ++g) {
      std::size_t from;
      const RingSegments& in = group(first + 8 * g, from);
      if (quick) {
        QuickRadii radii{inverse, n};
        CutStage(in, from, step, cuts[g], radii);
        doubts[g] |= _mm256_movemask_ps(radii.doubt);
      }
      if (!quick || (doubts[g] & cuts[g].p.lanes) != 0) {
        ExactRadii radii{step, n};
        ComputeWith(in, from, step, n, cuts[g], radii);
      }
    }
    for (std::size_t g = 0; g < groups; ++g) {
      const int size = static_cast<int>(std::min<std::size_t>(8, end - first - 8 * g));
      std::size_t from;
      const RingSegments& in = group(first + 8 * g, from);
      Emit8(cuts[g], in, from, size, step, reciprocal, n, pieces);
      together += std::popcount(static_cast<unsigned>(cuts[g].simple & ((1 << size) - 1)));
    }
  }
  return together;
}
#endif
