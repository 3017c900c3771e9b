#include "models/xray/Rings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace {

// |P(t)| as the C library's hypotf computes it (in double, rounded once), without its call.
float Radius(const RingStart& s, float t) {
  const double x = s.x0 + t * s.dx, y = s.y0 + t * s.dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

int RingOf(float r, float step, int n) {
  const float k = r / step;
  return !(k < static_cast<float>(n - 1)) ? n - 1 : static_cast<int>(k);  // NaN too
}

// True when the segment may cross a circle (false: it lies in midRing whole).
bool MayCrossCircle(const RingStart& s, float step) {
  return (s.outerIn >= 1 && static_cast<float>(s.outerIn) * step > s.rMin) ||
         s.firstOut <= s.outerOut;
}

}  // namespace

RingStart PrepareRings(float x0, float y0, float x1, float y1, float step, int n) {
  RingStart s;
  s.x0 = x0;
  s.y0 = y0;
  s.dx = x1 - x0;
  s.dy = y1 - y0;
  s.a = s.dx * s.dx + s.dy * s.dy;
  s.b = 2.0f * (x0 * s.dx + y0 * s.dy);
  s.c = x0 * x0 + y0 * y0;
  const float nearest = std::clamp(-s.b / (2.0f * s.a), 0.0f, 1.0f);
  s.r0 = Radius(s, 0.0f);
  s.r1 = Radius(s, 1.0f);
  // The nearest point is most often an end (the same radius, not taken again).
  s.rMin = nearest == 0.0f ? s.r0 : nearest == 1.0f ? s.r1 : Radius(s, nearest);
  s.outerIn = std::min(n - 1, RingOf(s.r0, step, n));
  s.firstOut = std::max(1, RingOf(s.rMin, step, n) + 1);
  s.outerOut = std::min(n - 1, RingOf(s.r1, step, n));
  s.midRing = RingOf(Radius(s, 0.5f), step, n);
  return s;
}

void CutPrepared(const RingStart& s, float step, int n, std::vector<RingPiece>& pieces,
                 std::uint32_t flight) {
  if (!MayCrossCircle(s, step)) {
    pieces.push_back({s.midRing, 1.0f, flight});
    return;
  }
  const auto root = [&](int k, float sign) {
    const float R = static_cast<float>(k) * step;
    const float discriminant = std::max(0.0f, s.b * s.b - 4.0f * s.a * (s.c - R * R));
    return (-s.b + sign * std::sqrt(discriminant)) / (2.0f * s.a);
  };
  float last = 0.0f;
  const auto cut = [&](float t) {
    if (!(t - last >= 0.001f) || !(t < 1.0f)) return;
    pieces.push_back({RingOf(Radius(s, 0.5f * (last + t)), step, n), t - last, flight});
    last = t;
  };
  // Inward to the nearest point: circles from just inside r0 down to just outside rMin.
  for (int k = s.outerIn; k >= 1 && static_cast<float>(k) * step > s.rMin; --k) {
    if (static_cast<float>(k) * step < s.r0) cut(root(k, -1.0f));
  }
  // Outward from the nearest point to the end.
  for (int k = s.firstOut; k <= s.outerOut; ++k) {
    if (static_cast<float>(k) * step < s.r1) cut(root(k, 1.0f));
  }
  pieces.push_back({RingOf(Radius(s, 0.5f * (last + 1.0f)), step, n), 1.0f - last, flight});
}

void CutIntoRings(float x0, float y0, float x1, float y1, float step, int n,
                  std::vector<RingPiece>& pieces, std::uint32_t flight) {
  const float dx = x1 - x0, dy = y1 - y0;
  if (!(dx * dx + dy * dy > 0.0f) || !(step > 0.0f)) return;
  CutPrepared(PrepareRings(x0, y0, x1, y1, step, n), step, n, pieces, flight);
}

int PrepareRings4(const float* const segments[4], float step, int n, RingStart out[4]) {
#if defined(__AVX2__)
  if (!(step > 0.0f)) return 0;
  // PrepareRings' operations, lane by lane.
  // One segment a row, turned into one coordinate a row.
  __m128 x0 = _mm_loadu_ps(segments[0]), y0 = _mm_loadu_ps(segments[1]);
  __m128 x1 = _mm_loadu_ps(segments[2]), y1 = _mm_loadu_ps(segments[3]);
  _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
  const __m128 dx = _mm_sub_ps(x1, x0), dy = _mm_sub_ps(y1, y0);
  const __m128 a = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
  const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 signBit = _mm_set1_ps(-0.0f);
  const __m128 b = _mm_mul_ps(two, _mm_add_ps(_mm_mul_ps(x0, dx), _mm_mul_ps(y0, dy)));
  const __m128 c = _mm_add_ps(_mm_mul_ps(x0, x0), _mm_mul_ps(y0, y0));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const int lanes = _mm_movemask_ps(
      _mm_and_ps(_mm_and_ps(_mm_cmp_ps(a, zero, _CMP_GT_OQ), _mm_cmp_ps(a, infinity, _CMP_LT_OQ)),
                 _mm_cmp_ps(_mm_andnot_ps(signBit, b), infinity, _CMP_LT_OQ)));
  if (lanes == 0) return 0;
  const __m128 v = _mm_div_ps(_mm_xor_ps(b, signBit), _mm_mul_ps(two, a));
  const __m128 nearest = _mm_blendv_ps(_mm_blendv_ps(v, one, _mm_cmp_ps(one, v, _CMP_LT_OQ)), zero,
                                       _mm_cmp_ps(v, zero, _CMP_LT_OQ));
  const auto radius = [&](__m128 t) {
    const __m256d x = _mm256_cvtps_pd(_mm_add_ps(x0, _mm_mul_ps(t, dx)));
    const __m256d y = _mm256_cvtps_pd(_mm_add_ps(y0, _mm_mul_ps(t, dy)));
    return _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y))));
  };
  const __m128 stepV = _mm_set1_ps(step);
  const __m128i last = _mm_set1_epi32(n - 1);
  const auto ringOf = [&](__m128 r) {
    const __m128 k = _mm_div_ps(r, stepV);
    const __m128 inside = _mm_cmp_ps(k, _mm_set1_ps(static_cast<float>(n - 1)), _CMP_LT_OQ);
    return _mm_castps_si128(
        _mm_blendv_ps(_mm_castsi128_ps(last), _mm_castsi128_ps(_mm_cvttps_epi32(k)), inside));
  };
  const __m128 r0 = radius(zero), r1 = radius(one);
  const __m128 rMin =
      _mm_blendv_ps(_mm_blendv_ps(radius(nearest), r1, _mm_cmp_ps(nearest, one, _CMP_EQ_OQ)), r0,
                    _mm_cmp_ps(nearest, zero, _CMP_EQ_OQ));
  alignas(16) float f[10][4];
  alignas(16) int k[4][4];
  for (auto [to, from] : {std::pair{0, x0},
                          {1, y0},
                          {2, dx},
                          {3, dy},
                          {4, a},
                          {5, b},
                          {6, c},
                          {7, r0},
                          {8, r1},
                          {9, rMin}}) {
    _mm_store_ps(f[to], from);
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(k[0]), _mm_min_epi32(last, ringOf(r0)));
  _mm_store_si128(reinterpret_cast<__m128i*>(k[1]),
                  _mm_max_epi32(_mm_set1_epi32(1), _mm_add_epi32(ringOf(rMin), _mm_set1_epi32(1))));
  _mm_store_si128(reinterpret_cast<__m128i*>(k[2]), _mm_min_epi32(last, ringOf(r1)));
  _mm_store_si128(reinterpret_cast<__m128i*>(k[3]), ringOf(radius(_mm_set1_ps(0.5f))));
  for (int j = 0; j < 4; ++j) {
    out[j] = {f[0][j], f[1][j], f[2][j], f[3][j], f[4][j], f[5][j], f[6][j],
              f[7][j], f[8][j], f[9][j], k[0][j], k[1][j], k[2][j], k[3][j]};
  }
  return lanes;
#else
  (void)segments, (void)step, (void)n, (void)out;
  return 0;
#endif
}
