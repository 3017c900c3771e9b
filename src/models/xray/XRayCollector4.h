// The X-ray collector's four-lane passes (AVX2), included by XRayCollector.cpp where the
// structures they fill are defined; each has its twin there, one flight or one ionisation at a
// time, and the tests hold a trajectory collected at once to the same bits as its flights
// collected one by one.
#pragma once

#if defined(__AVX2__)
#include <immintrin.h>

// The flight numbers f … f + 3, one lane each.
QUOREL_ALWAYS_INLINE __m128i FlightsFrom(std::uint32_t f) {
  return _mm_add_epi32(_mm_set1_epi32(static_cast<int>(f)), _mm_setr_epi32(0, 1, 2, 3));
}

/// SegmentColumns::Append for flights f … f + 3, their coordinates one vector each.
void AppendSegments4(SegmentColumns& c, __m128 xLo, __m128 yLo, __m128 xHi, __m128 yHi,
                     std::uint32_t f) {
  const auto append = [](ScratchList<float>& column, __m128 values) {
    _mm_storeu_ps(column.Tail(), values);
    column.Grow(4);
  };
  append(c.x0, xLo);
  append(c.y0, yLo);
  append(c.x1, xHi);
  append(c.y1, yHi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c.flights.Tail()), FlightsFrom(f));
  c.flights.Grow(4);
}

// AppendSlices for flights f … f + 3, those of `lanes` (one bit each), from their divisions in
// four lanes: the first four entries of each flight (as AppendSlices writes them) are built as
// 16-byte rows, four flights at a time.
QUOREL_ALWAYS_INLINE void AppendSlices4(std::uint32_t f, int lanes, __m128i first, __m128i last,
                                        __m256d firstShare, __m256d lastShare, __m256d middleShare,
                                        ScratchList<SliceEntry>& entries) {
  static_assert(sizeof(SliceEntry) == 16 && offsetof(SliceEntry, slice) == 4 &&
                    offsetof(SliceEntry, share) == 8,
                "an entry is a flight, a slice and a share in 16 bytes");
  const __m128i flights = FlightsFrom(f);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i slices[4] = {first, last, _mm_add_epi32(first, one),
                             _mm_add_epi32(first, _mm_set1_epi32(2))};
  const __m256d shares[4] = {firstShare, lastShare, middleShare, middleShare};
  // rows[k][0]: entry k of flights 0 and 2 (one 128-bit half each); rows[k][1]: of 1 and 3.
  __m256d rows[4][2];
  for (int k = 0; k < 4; ++k) {
    const __m256d tags = _mm256_castsi256_pd(_mm256_set_m128i(
        _mm_unpackhi_epi32(flights, slices[k]), _mm_unpacklo_epi32(flights, slices[k])));
    rows[k][0] = _mm256_unpacklo_pd(tags, shares[k]);
    rows[k][1] = _mm256_unpackhi_pd(tags, shares[k]);
  }
  alignas(16) int firsts[4], lasts[4], counts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
  _mm_store_si128(reinterpret_cast<__m128i*>(counts),
                  _mm_max_epi32(_mm_add_epi32(_mm_sub_epi32(last, first), one), one));
  entries.Reserve(static_cast<std::size_t>(counts[0] + counts[1] + counts[2] + counts[3]) + 3);
  SliceEntry* const tail = entries.Tail();
  SliceEntry* e = tail;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    if (!((lanes >> j) & 1)) continue;
    for (int k = 0; k < 4; ++k) {
      const __m256d row = rows[k][j & 1];
      _mm_storeu_pd(reinterpret_cast<double*>(e + k),
                    j < 2 ? _mm256_castpd256_pd128(row) : _mm256_extractf128_pd(row, 1));
    }
    if (lasts[j] > firsts[j] + 3) {
      AppendFurtherMiddles(e, f + static_cast<std::uint32_t>(j), firsts[j], lasts[j],
                           middleShare[j]);
    }
    e += counts[j];
  }
  entries.Grow(static_cast<std::size_t>(e - tail));
}

/// Ionisations::Append for four ionisations, of flights f … f + 3 (after Reserve).
void AppendIonisations4(Ionisations& list, std::uint32_t f, __m128 e, __m256d l, __m256d x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&list.flight[list.size]), FlightsFrom(f));
  _mm_storeu_ps(&list.energy[list.size], e);
  _mm256_storeu_pd(&list.length[list.size], l);
  _mm256_storeu_pd(&list.exponent[list.size], x);
  list.size += 4;
}

/// ComputeEmissionFactors for the ionisations of whole groups of four from the first on;
/// returns how many it took.
std::size_t EmissionFactors4(ShellSeries& series, double pathFactor) {
  using namespace fastmath::vector;
  Ionisations& list = series.ionisations;
  double* x = list.exponent.data();
  double* f = list.emission.data();
  const V4 mu = _mm256_set1_pd(series.muRho), factor = _mm256_set1_pd(pathFactor);
  const V4 zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
  std::size_t i = 0;
  for (; i + 4 <= list.size; i += 4) {
    V4 v = _mm256_loadu_pd(x + i);
    if (series.topLayer) {  // TopLayerExponent lane by lane
      const V4 sum =
          _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ),
                        _mm256_add_pd(zero, _mm256_mul_pd(_mm256_mul_pd(mu, v), factor)));
      v = _mm256_xor_pd(sum, sign);
      _mm256_storeu_pd(x + i, v);
    }
    _mm256_storeu_pd(
        f + i, Patch(ExpKernel4(v), ExpInlineLanes(v), [&](int j) { return FastExp(x[i + j]); }));
  }
  return i;
}

/// AddShares' additions for two series at once: the four products (g₀ e₀ g₁ e₁) of a flight's
/// productions and a share, each as the scalar one (in double for a slice's share, in single
/// precision for a ring's fraction), added to the arrays at i.
template <class Fraction>
QUOREL_ALWAYS_INLINE void AddProductsOfTwo(double* const g[2], double* const e[2], std::size_t i,
                                           const FlightProductions& productions,
                                           Fraction fraction) {
  const __m128 row = _mm_loadu_ps(&productions.of[0].generated);
  __m256d products;
  if constexpr (std::is_same_v<std::remove_const_t<Fraction>, double>) {
    products = _mm256_mul_pd(_mm256_cvtps_pd(row), _mm256_set1_pd(fraction));
  } else {
    products = _mm256_cvtps_pd(_mm_mul_ps(row, _mm_set1_ps(fraction)));
  }
  const __m128d ofFirst = _mm256_castpd256_pd128(products);
  const __m128d ofSecond = _mm256_extractf128_pd(products, 1);
  g[0][i] += _mm_cvtsd_f64(ofFirst);
  e[0][i] += _mm_cvtsd_f64(_mm_unpackhi_pd(ofFirst, ofFirst));
  g[1][i] += _mm_cvtsd_f64(ofSecond);
  e[1][i] += _mm_cvtsd_f64(_mm_unpackhi_pd(ofSecond, ofSecond));
}

// Four flights p … p + 3 at a time, where all four run whole in the sample (both ends at or
// below the surface, the energy not running out, every coordinate finite) in one region in
// the top layer, whose elements have their series: the quantities of oneFlight in four lanes
// with the very same operations, the ionisations of a shell that all four ionise appended
// together. Returns false, having done nothing, for any other four.
// The caller has checked that the four lie in one region of the top layer, whose series start
// at `regionSeries`.
bool FourWholeFlights(const TrajectoryPoint* P, const Region& region, ShellSeries* regionSeries,
                      double beamX, double beamY, int n, double step, std::uint32_t& flightCount,
                      ScratchList<SliceEntry>& sliceEntries, SegmentColumns& segments) {
  const auto field = [P](int from, double TrajectoryPoint::*f) {
    return _mm256_set_pd(P[from + 3].*f, P[from + 2].*f, P[from + 1].*f, P[from].*f);
  };
  const __m256d ax = field(0, &TrajectoryPoint::x), bx = field(1, &TrajectoryPoint::x);
  const __m256d ay = field(0, &TrajectoryPoint::y), by = field(1, &TrajectoryPoint::y);
  const __m256d az = field(0, &TrajectoryPoint::z), bz = field(1, &TrajectoryPoint::z);
  const __m256d be = field(1, &TrajectoryPoint::energy);
  const __m256d length = field(0, &TrajectoryPoint::stepLength);
  const __m256d zero = _mm256_setzero_pd();
  // The swaps of oneFlight: the lower is `to` where to < from.
  const auto lowHigh = [](__m256d from, __m256d to, __m256d& lo, __m256d& hi) {
    lo = _mm256_min_pd(to, from);
    hi = _mm256_max_pd(from, to);
  };
  const __m256d beamX4 = _mm256_set1_pd(beamX), beamY4 = _mm256_set1_pd(beamY);
  __m256d xLo, xHi, yLo, yHi, zLo, zHi;
  lowHigh(_mm256_sub_pd(ax, beamX4), _mm256_sub_pd(bx, beamX4), xLo, xHi);
  lowHigh(_mm256_sub_pd(ay, beamY4), _mm256_sub_pd(by, beamY4), yLo, yHi);
  lowHigh(az, bz, zLo, zHi);
  // Finite: v·0 is 0 for every finite v, NaN for the others.
  __m256d zeros = _mm256_mul_pd(length, zero);
  for (const __m256d v : {xLo, xHi, yLo, yHi, zLo, zHi}) {
    zeros = _mm256_add_pd(zeros, _mm256_mul_pd(v, zero));
  }
  const __m256d clipped = _mm256_or_pd(
      _mm256_cmp_pd(be, zero, _CMP_LT_OQ),
      _mm256_or_pd(_mm256_cmp_pd(az, zero, _CMP_LT_OQ), _mm256_cmp_pd(bz, zero, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(_mm256_andnot_pd(clipped, _mm256_cmp_pd(zeros, zero, _CMP_EQ_OQ))) !=
      0xF) {
    return false;
  }
  const __m256d half = _mm256_set1_pd(0.5);  // x·0.5 is x/2 to the bit
  const __m256d meanEnergy =
      _mm256_mul_pd(_mm256_add_pd(field(0, &TrajectoryPoint::energy), be), half);
  const __m256d midZ = _mm256_mul_pd(_mm256_add_pd(az, bz), half);
  const __m128 meanEnergyFloat = _mm256_cvtpd_ps(meanEnergy);
  const std::uint32_t flight0 = flightCount;
  flightCount += 4;
  int arrays = 0;
  for (std::size_t m = 0; m < region.elements.size(); ++m) {
    ShellSeries* shells = regionSeries + 3 * m;
#pragma GCC unroll 3
    for (int shell = 0; shell < 3; ++shell) {
      ShellSeries& c = shells[shell];
      const int ionised = _mm256_movemask_pd(
          _mm256_cmp_pd(meanEnergy, _mm256_set1_pd(c.ionisingAbove), _CMP_GT_OQ));
      if (ionised == 0) continue;
      if (c.arrays) arrays |= ionised;
      if (ionised == 0xF) {
        AppendIonisations4(c.ionisations, flight0, meanEnergyFloat, length, midZ);
        continue;
      }
      alignas(32) double e[4], l[4], z[4];
      _mm256_store_pd(e, meanEnergy);
      _mm256_store_pd(l, length);
      _mm256_store_pd(z, midZ);
      for (std::uint32_t j = 0; j < 4; ++j) {
        if ((ionised >> j) & 1)
          c.ionisations.Append(flight0 + j, static_cast<float>(e[j]), l[j], z[j]);
      }
    }
  }
  if (arrays == 0) return true;
  // SplitOf lane by lane, the slices as whole numbers in double precision.
  const __m256d stepV = _mm256_set1_pd(step), nV = _mm256_set1_pd(n);
  const __m256d lastSlice = _mm256_set1_pd(n - 1);
  const auto sliceOf = [&](__m256d z) {
    const __m256d k = _mm256_div_pd(z, stepV);
    return _mm256_blendv_pd(nV, _mm256_round_pd(k, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                            _mm256_cmp_pd(k, nV, _CMP_LT_OQ));
  };
  const __m256d lastOf = sliceOf(zHi);
  const __m256d beyond = _mm256_cmp_pd(lastOf, nV, _CMP_GE_OQ);
  const __m256d last = _mm256_blendv_pd(lastOf, lastSlice, beyond);
  const __m256d first = _mm256_blendv_pd(sliceOf(zLo), lastSlice, beyond);
  const __m256d span = _mm256_sub_pd(zHi, zLo);
  const __m256d firstShare = _mm256_blendv_pd(
      _mm256_div_pd(
          _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(first, _mm256_set1_pd(1.0)), stepV), zLo),
          span),
      _mm256_set1_pd(1.0), _mm256_cmp_pd(first, last, _CMP_EQ_OQ));
  const __m256d lastShare = _mm256_div_pd(_mm256_sub_pd(zHi, _mm256_mul_pd(last, stepV)), span);
  const __m256d middleShare = _mm256_div_pd(stepV, span);
  AppendSlices4(flight0, arrays, _mm256_cvttpd_epi32(first), _mm256_cvttpd_epi32(last), firstShare,
                lastShare, middleShare, sliceEntries);
  if (arrays == 0xF) {
    AppendSegments4(segments, _mm256_cvtpd_ps(xLo), _mm256_cvtpd_ps(yLo), _mm256_cvtpd_ps(xHi),
                    _mm256_cvtpd_ps(yHi), flight0);
  } else {
    alignas(32) double columns[4][4];
    _mm256_store_pd(columns[0], xLo);
    _mm256_store_pd(columns[1], yLo);
    _mm256_store_pd(columns[2], xHi);
    _mm256_store_pd(columns[3], yHi);
    for (std::uint32_t j = 0; j < 4; ++j) {
      if ((arrays >> j) & 1) {
        segments.Append(columns[0][j], columns[1][j], columns[2][j], columns[3][j], flight0 + j);
      }
    }
  }
  return true;
}

#endif
