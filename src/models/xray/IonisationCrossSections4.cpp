#include "models/xray/IonisationCrossSections4.h"

#include "models/FastMathVector.h"

#if QUOREL_VECTOR_MATH
#include <immintrin.h>

#include <limits>

#include "models/xray/CasnatiEdge.h"
#include "models/xray/IonisationCrossSections.h"

namespace {

using namespace fastmath::vector;

// Casnati's cross section times the flight length, in four lanes at one edge, by a shorter route
// than the formula's operations: φ^1.5·ψ folded into one square root and one division (with
// N and D the numerator and denominator of φ's base, φ^1.5·ψ = (ε + ε_c)(ε + 1)²(ε_c + 2)·
// √(N·D) / D²), the division by U joined to it, and the edge ratio's power and the exponential
// joined into one exponential. The same single-precision ε and U and the same ln U (exactly as
// the formula takes them) go in. Over edges from 1e-4 to 200 keV and overvoltages up to 1e7 the
// result stayed within 2.3e-15 of the formula's (120 million lanes), far inside kRoundingMargin.
// In two stages, so that two groups of four lanes can go through them side by side (each
// group is one long chain of dependent operations): what goes into the exponential and the
// logarithm, then the product.
struct CasnatiLanes {
  V4 u, w, ePlusEc, ePlus1, n, d, exponent;
};
QUOREL_ALWAYS_INLINE CasnatiLanes ProductionStart(__m128 energies, __m128 edges,
                                                  const CasnatiEdge& k) {
  const V4 e = _mm256_cvtps_pd(_mm_div_ps(energies, _mm_set1_ps(511.0f)));
  const V4 u = _mm256_cvtps_pd(_mm_div_ps(energies, edges));
  const V4 ec = Splat(k.ec), ec1 = Splat(k.ec1);
  const V4 ePlusEc = _mm256_add_pd(e, ec), ePlus1 = _mm256_add_pd(e, Splat(1.0)),
           ePlus2 = _mm256_add_pd(e, Splat(2.0));
  const V4 n = _mm256_mul_pd(_mm256_mul_pd(ePlusEc, ePlus2), ec1);
  const V4 d = _mm256_fmadd_pd(_mm256_mul_pd(ePlus2, e), ec1, Splat(k.ecPlus2TimesEc));
  const V4 dd = _mm256_mul_pd(d, d);
  const V4 w = _mm256_div_pd(Splat(1.0), _mm256_mul_pd(u, dd));  // 1 / (U·D²)
  const V4 r = _mm256_mul_pd(w, dd);                             // 1 / U
  const V4 rr = _mm256_mul_pd(r, r);
  // (0.316/U − 0.0318 − 0.1135/U²)·ln(E_c/0.0136) + 0.317/U² − 1.736/U
  const V4 power =
      _mm256_fmadd_pd(Splat(0.316), r, _mm256_fmadd_pd(Splat(-0.1135), rr, Splat(-0.0318)));
  const V4 exponent = _mm256_fmadd_pd(
      power, Splat(k.logRatio), _mm256_fmadd_pd(Splat(0.317), rr, _mm256_mul_pd(Splat(-1.736), r)));
  return {u, w, ePlusEc, ePlus1, n, d, exponent};
}
// e^exponent and ln U, with the scalar functions for the lanes the vector kernels do not take.
QUOREL_ALWAYS_INLINE V4 PatchedExp(V4 kernel, V4 exponent) {
  return Patch(kernel, ExpInlineLanes(exponent), [&](int j) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, exponent);
    return FastExp(lanes[j]);
  });
}
QUOREL_ALWAYS_INLINE V4 PatchedLog(V4 kernel, V4 u) {
  return Patch(kernel, LogMainLanes(u), [&](int j) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, u);
    return FastLog(lanes[j]);
  });
}
QUOREL_ALWAYS_INLINE V4 ProductionEnd(const CasnatiLanes& s, V4 exp, V4 log, const CasnatiEdge& k,
                                      V4 lengths) {
  V4 q = _mm256_mul_pd(_mm256_mul_pd(Splat(k.productionFactor), s.ePlusEc),
                       _mm256_mul_pd(s.ePlus1, s.ePlus1));
  q = _mm256_mul_pd(q, _mm256_sqrt_pd(_mm256_mul_pd(s.n, s.d)));
  q = _mm256_mul_pd(_mm256_mul_pd(q, exp), _mm256_mul_pd(log, s.w));
  return _mm256_mul_pd(q, lengths);
}

// How far a result of the shorter route may be from the formula's (relative): several hundred
// times the largest difference measured.
constexpr double kRoundingMargin = 0x1p-40;

// The lanes of p (positive) whose rounding to single precision, stored in `rounded`, is that of
// every value within kRoundingMargin of p: the whole neighbourhood lies strictly between the
// midpoints to the neighbouring floats. Zeros, subnormals, infinities and NaN are never such
// lanes.
QUOREL_ALWAYS_INLINE int RoundsAlike(V4 p, __m128& rounded) {
  rounded = _mm256_cvtpd_ps(p);
  const __m128i bits = _mm_castps_si128(rounded);
  const V4 f = _mm256_cvtps_pd(rounded);
  const V4 above = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_add_epi32(bits, _mm_set1_epi32(1))));
  const V4 below = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(bits, _mm_set1_epi32(1))));
  const V4 half = Splat(0.5);
  const V4 upper = _mm256_mul_pd(_mm256_add_pd(f, above), half);
  const V4 lower = _mm256_mul_pd(_mm256_add_pd(f, below), half);
  const V4 normal = _mm256_and_pd(
      _mm256_cmp_pd(f, Splat(static_cast<double>(std::numeric_limits<float>::min())), _CMP_GE_OQ),
      _mm256_cmp_pd(f, Splat(static_cast<double>(std::numeric_limits<float>::max())), _CMP_LT_OQ));
  const V4 inside = _mm256_and_pd(
      _mm256_cmp_pd(_mm256_mul_pd(p, Splat(1.0 + kRoundingMargin)), upper, _CMP_LT_OQ),
      _mm256_cmp_pd(_mm256_mul_pd(p, Splat(1.0 - kRoundingMargin)), lower, _CMP_GT_OQ));
  return _mm256_movemask_pd(_mm256_and_pd(normal, inside));
}

}  // namespace

std::size_t CasnatiProduction4(float edgeKeV, const float* energyKeV, const double* lengths,
                               std::size_t count, float* out) {
  const auto exact = [&](std::size_t i) {
    return static_cast<float>(Casnati(0, edgeKeV, energyKeV[i], "") * lengths[i]);
  };
  std::size_t i = 0;
  const CasnatiEdge& k = CasnatiEdgeTerms(edgeKeV);
  const __m128 edges = _mm_set1_ps(edgeKeV);
  // Four lanes from i: their production rounded to single precision, the formula's where
  // the shorter route's might round otherwise.
  const auto store = [&](std::size_t at, V4 production) {
    __m128 rounded;
    const int ok = RoundsAlike(production, rounded);
    _mm_storeu_ps(out + at, rounded);
    if (ok != 0xF) {
      for (int j = 0; j < 4; ++j) {
        if (!((ok >> j) & 1)) out[at + j] = exact(at + static_cast<std::size_t>(j));
      }
    }
  };
  const auto belowEdge = [&](__m128 energies) {
    return _mm_movemask_ps(_mm_cmp_ps(edges, energies, _CMP_GT_OQ)) != 0;
  };
  const auto four = [&](std::size_t at) {
    const __m128 energies = _mm_loadu_ps(energyKeV + at);
    if (belowEdge(energies)) {
      for (std::size_t j = at; j < at + 4; ++j) out[j] = exact(j);
      return;
    }
    const CasnatiLanes lanes = ProductionStart(energies, edges, k);
    store(at,
          ProductionEnd(lanes, PatchedExp(ExpKernel4(lanes.exponent), lanes.exponent),
                        PatchedLog(LogMain4(lanes.u), lanes.u), k, _mm256_loadu_pd(lengths + at)));
  };
  // Eight at a time, as two groups of four side by side.
  for (; i + 8 <= count; i += 8) {
    const __m128 energiesA = _mm_loadu_ps(energyKeV + i);
    const __m128 energiesB = _mm_loadu_ps(energyKeV + i + 4);
    if (belowEdge(energiesA) || belowEdge(energiesB)) {
      four(i);
      four(i + 4);
      continue;
    }
    const CasnatiLanes a = ProductionStart(energiesA, edges, k);
    const CasnatiLanes b = ProductionStart(energiesB, edges, k);
    const V4 expA = ExpKernel4(a.exponent), expB = ExpKernel4(b.exponent);
    const V4 logA = LogMain4(a.u), logB = LogMain4(b.u);
    const V4 productionA = ProductionEnd(a, PatchedExp(expA, a.exponent), PatchedLog(logA, a.u), k,
                                         _mm256_loadu_pd(lengths + i));
    const V4 productionB = ProductionEnd(b, PatchedExp(expB, b.exponent), PatchedLog(logB, b.u), k,
                                         _mm256_loadu_pd(lengths + i + 4));
    store(i, productionA);
    store(i + 4, productionB);
  }
  for (; i + 4 <= count; i += 4) four(i);
  return i;
}
#endif
