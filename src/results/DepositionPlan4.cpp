/*
 * Four-lane AVX2 versions of the plan's per-point and per-flight steps, compiled only when AVX2 is
 * enabled. Points4 copies four points into the plan's arrays and works out their cells and grid
 * indices. Flights4 derives four flights' loss, length and kind from those arrays. Flights4 reads
 * points p through p + 4, so those points must already be made, and every store writes four
 * entries from p onward.
 */
#include "results/DepositionPlan.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace deposition {

// Point for points p … p + 3, one lane each: the same operations in the same order.
void DepositionPlan::Points4(const Grid& grid, std::size_t p, const TrajectoryPoint* P,
                             double* cells) {
  const auto field = [P](double TrajectoryPoint::*f) {
    // _mm256_set_pd takes its arguments from the highest lane down, so lane l holds point p + l,
    // matching the order of the stores.
    return _mm256_set_pd(P[3].*f, P[2].*f, P[1].*f, P[0].*f);
  };
  const __m256d X = field(&TrajectoryPoint::x), Y = field(&TrajectoryPoint::y);
  const __m256d Z = field(&TrajectoryPoint::z);
  _mm256_storeu_pd(&x[p], X);
  _mm256_storeu_pd(&y[p], Y);
  _mm256_storeu_pd(&z[p], Z);
  _mm256_storeu_pd(&energy[p], field(&TrajectoryPoint::energy));
  _mm256_storeu_pd(&step[p], field(&TrajectoryPoint::stepLength));
  // DepositionCell: −1 up to −1 and for NaN, n from n on, the integer part between.
  const auto cellOf = [](__m256d scaled, int n) {
    const __m256d divisions = _mm256_set1_pd(n);
    // The comparisons are ordered, so NaN fails both and ends at −1. Example with n = 10: 12
    // becomes 10, 9.7 becomes 9, −0.5 truncates to 0, −3 becomes −1.
    __m256d v = _mm256_blendv_pd(scaled, divisions, _mm256_cmp_pd(scaled, divisions, _CMP_GE_OQ));
    v = _mm256_blendv_pd(_mm256_set1_pd(-1.0), v,
                         _mm256_cmp_pd(scaled, _mm256_set1_pd(-1.0), _CMP_GT_OQ));
    return _mm256_cvttpd_epi32(v);
  };
  const auto across = [&](__m256d v, double beam, int n) {  // (v − beam)/W·n + n/2
    return _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(v, _mm256_set1_pd(beam)),
                                                     _mm256_set1_pd(grid.width)),
                                       _mm256_set1_pd(n)),
                         _mm256_set1_pd(n / 2));
  };
  const __m128i I = cellOf(across(X, grid.beamX, grid.nx), grid.nx);
  const __m128i J = cellOf(across(Y, grid.beamY, grid.ny), grid.ny);
  const __m128i K =
      cellOf(_mm256_mul_pd(_mm256_div_pd(Z, _mm256_set1_pd(grid.depth)), _mm256_set1_pd(grid.nz)),
             grid.nz);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&i[p]), I);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&j[p]), J);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&k[p]), K);
  const __m128i minusOne = _mm_set1_epi32(-1);
  const auto within = [&](__m128i v, int n) {
    return _mm_and_si128(_mm_cmpgt_epi32(v, minusOne), _mm_cmplt_epi32(v, _mm_set1_epi32(n)));
  };
  const __m128i inside =
      _mm_and_si128(_mm_and_si128(within(I, grid.nx), within(J, grid.ny)), within(K, grid.nz));
  // i + nx (j + ny k) for the cells inside, whose indices are below 2³¹ and not negative.
  const __m256i index = _mm256_add_epi64(
      _mm256_cvtepi32_epi64(I),
      _mm256_mul_epu32(
          _mm256_set1_epi64x(grid.nx),
          _mm256_add_epi64(_mm256_cvtepi32_epi64(J), _mm256_mul_epu32(_mm256_set1_epi64x(grid.ny),
                                                                      _mm256_cvtepi32_epi64(K)))));
  // _mm256_mul_epu32 uses only the low 32 bits of each 64-bit lane, so lanes with a −1 cell hold
  // meaningless indices; the sign-extended inside mask replaces them with −1 here.
  const __m256i c =
      _mm256_blendv_epi8(_mm256_set1_epi64x(-1), index, _mm256_cvtepi32_epi64(inside));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(&cell[p]), c);
  for (std::size_t l = 0; l < 4; ++l) {
    // Hints that the addition will write this cell; cells outside the grid are skipped.
    if (cell[p + l] >= 0) __builtin_prefetch(&cells[cell[p + l]], 1);
  }
}

// Flight for flights p … p + 3, one lane each.
void DepositionPlan::Flights4(std::size_t p) {
  const auto at = [](const std::vector<double>& v, std::size_t q) {
    return _mm256_loadu_pd(&v[q]);
  };
  const __m256d dx = _mm256_sub_pd(at(x, p + 1), at(x, p));
  const __m256d dy = _mm256_sub_pd(at(y, p + 1), at(y, p));
  const __m256d dz = _mm256_sub_pd(at(z, p + 1), at(z, p));
  const __m256d s = at(step, p);
  // The energy drop is divided by the step stored with the flight's starting point, not by the
  // straight length.
  const __m256d g = _mm256_div_pd(_mm256_sub_pd(at(energy, p), at(energy, p + 1)), s);
  const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)));
  _mm256_storeu_pd(&perNm[p], g);
  _mm256_storeu_pd(&flightLength[p], length);
  _mm256_storeu_pd(&amount[p], _mm256_mul_pd(length, g));
  const __m256d zero = _mm256_setzero_pd();
  // These are ordered comparisons: a zero, negative or NaN step or length makes the flight do
  // nothing, whatever was stored for it above.
  const __m256i valid = _mm256_castpd_si256(
      _mm256_and_pd(_mm256_cmp_pd(s, zero, _CMP_GT_OQ), _mm256_cmp_pd(length, zero, _CMP_GT_OQ)));
  const auto ints = [](const std::vector<int>& v, std::size_t q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[q]));
  };
  const __m128i sameCell = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(ints(i, p), ints(i, p + 1)),
                                                       _mm_cmpeq_epi32(ints(j, p), ints(j, p + 1))),
                                         _mm_cmpeq_epi32(ints(k, p), ints(k, p + 1)));
  // A walk needs different cells at the two ends and a start whose x cell is not −1; any other
  // flight adds to its end cell when that cell is inside.
  const __m128i walk32 =
      _mm_andnot_si128(sameCell, _mm_cmpgt_epi32(ints(i, p), _mm_set1_epi32(-1)));
  const __m256i walk = _mm256_cvtepi32_epi64(walk32);
  const __m256i endInside = _mm256_cmpgt_epi64(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&cell[p + 1])), _mm256_set1_epi64x(-1));
  const __m256i kinds = _mm256_and_si256(
      valid, _mm256_or_si256(_mm256_and_si256(walk, _mm256_set1_epi64x(kWalk)),
                             _mm256_andnot_si256(
                                 walk, _mm256_and_si256(endInside, _mm256_set1_epi64x(kOneCell)))));
  // The low half of each 64-bit lane, the four in a row.
  const __m256i packed =
      _mm256_permutevar8x32_epi32(kinds, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  // Kinds are 0 to 2, so the low halves hold them whole and the four ints go into kind[p] … kind[p
  // + 3].
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&kind[p]), _mm256_castsi256_si128(packed));
}

}  // namespace deposition
#endif
