#include "models/xray/IonisationCrossSections.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "models/FastMath.h"
#include "models/FastMathVector.h"

namespace {

// The rest energy of the electron as the models write it (keV).
constexpr double kRestEnergy = 511.0;

bool Ionises(float edgeKeV, float energyKeV) {
  return edgeKeV > 0.0f && !(edgeKeV > energyKeV);
}

}  // namespace

double Pouchou(int z, float edgeKeV, float energyKeV, const char* lineName) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const double u = static_cast<double>(energyKeV) / edgeKeV;
  double m = 0.78;
  double d = 5.7 * m;
  if (lineName[0] == 'K') {
    m = 0.86 + 0.12 * FastExp(-(z / 5.0) * (z / 5.0));
    d = 3.8 * m;
  } else if (lineName[0] == 'L') {
    m = 0.82;
    d = 5.7 * m;
  }
  const double ec = edgeKeV;
  return 65144.0 * d * FastLog(u) / (FastPow(u, m) * ec * ec);
}

double BrownPowell(int z, float edgeKeV, float energyKeV, const char* lineName) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const double u = static_cast<double>(energyKeV) / edgeKeV;
  const double e = lineName[0] == 'K' ? 0.52 + 0.0029 * z : 0.44 + 0.002 * z;
  const float product = edgeKeV * energyKeV;
  return 65144.0 * e * FastLog(u) / product;
}

namespace {

// What Casnati's cross section takes from the edge energy alone, computed as the formula writes
// it, kept for the few edges a run meets (one per element and shell).
struct CasnatiEdge {
  float edgeKeV = std::numeric_limits<float>::quiet_NaN();  // matches no edge until filled
  double ec = 0.0, ec1 = 0.0, ecPlus2TimesEc = 0.0;
  PowBase edgeRatio;  // E_c / 0.0136 keV
  float edgeSquared = 0.0f;
  // For the production's shorter route: ln(E_c / 0.0136 keV), and the constant factor with
  // (ε_c + 2) and 1 / E_c² in it.
  double logRatio = 0.0, productionFactor = 0.0;
};

const CasnatiEdge& CasnatiEdgeTerms(float edgeKeV) {
  thread_local std::array<CasnatiEdge, 8> kept;
  thread_local std::size_t next = 0;
  for (const CasnatiEdge& k : kept) {
    if (k.edgeKeV == edgeKeV) return k;
  }
  CasnatiEdge& k = kept[next];
  next = (next + 1) % kept.size();
  k.edgeKeV = edgeKeV;
  k.ec = edgeKeV / 511.0f;  // single-precision quotients, as the model was fitted
  k.ec1 = (k.ec + 1) * (k.ec + 1);
  k.ecPlus2TimesEc = (k.ec + 2) * k.ec;
  const double edge = edgeKeV;
  k.edgeRatio = MakePowBase(edge / 0.0136);
  k.edgeSquared = edgeKeV * edgeKeV;
  k.logRatio = FastLog(k.edgeRatio.x);
  k.productionFactor =
      1e28 * 2.8005264e-21 * 1.8496e-4 * 10.57 * (k.ec + 2) / static_cast<double>(k.edgeSquared);
  return k;
}

}  // namespace

double Casnati(int, float edgeKeV, float energyKeV, const char*) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const CasnatiEdge& k = CasnatiEdgeTerms(edgeKeV);
  const double ec = k.ec;
  const double e = energyKeV / 511.0f;
  const double u = energyKeV / edgeKeV;
  const double ec1 = k.ec1;
  const double phi =
      FastPow((e + ec) * (e + 2) * ec1 / ((e + 2) * e * ec1 + k.ecPlus2TimesEc), 1.5);
  const double psi = ((e + 1) / (ec + 1)) * ((e + 1) / (ec + 1)) * (ec + 2) / (e + 2);
  return 1e28 * 2.8005264e-21 * 1.8496e-4 * phi * psi *
         FastPow(k.edgeRatio, 0.316 / u - 0.0318 - 0.1135 / (u * u)) * 10.57 *
         FastExp(0.317 / (u * u) - 1.736 / u) * FastLog(u) / u / k.edgeSquared;
}

#if QUOREL_VECTOR_MATH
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
#endif

void CasnatiProduction(float edgeKeV, const float* energyKeV, const double* lengths,
                       std::size_t count, float* out) {
  const auto exact = [&](std::size_t i) {
    return static_cast<float>(Casnati(0, edgeKeV, energyKeV[i], "") * lengths[i]);
  };
  std::size_t i = 0;
#if QUOREL_VECTOR_MATH
  if (fastmath::kInlineAgrees && edgeKeV > 0.0f) {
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
      store(at, ProductionEnd(lanes, PatchedExp(ExpKernel4(lanes.exponent), lanes.exponent),
                              PatchedLog(LogMain4(lanes.u), lanes.u), k,
                              _mm256_loadu_pd(lengths + at)));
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
      const V4 productionA = ProductionEnd(a, PatchedExp(expA, a.exponent), PatchedLog(logA, a.u),
                                           k, _mm256_loadu_pd(lengths + i));
      const V4 productionB = ProductionEnd(b, PatchedExp(expB, b.exponent), PatchedLog(logB, b.u),
                                           k, _mm256_loadu_pd(lengths + i + 4));
      store(i, productionA);
      store(i + 4, productionB);
    }
    for (; i + 4 <= count; i += 4) four(i);
  }
#endif
  for (; i < count; ++i) out[i] = exact(i);
}

double Gryzinsky(int, float edgeKeV, float energyKeV, const char*) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const double u = static_cast<double>(energyKeV) / edgeKeV;
  const float inverseSquare = 1.0f / (edgeKeV * edgeKeV);
  // The logarithm of the bracket is the constant ln 3.7 (ln(2.7 + (U − 1)⁰)).
  return 1e24 * 6.51e-20 * inverseSquare * (1 / u) * ((u - 1) / (u + 1)) *
         (1 + 2.0 / 3.0 * (1 - 1 / (2 * u)) * FastLog(3.7));
}

double Jakoby(int z, float edgeKeV, float energyKeV, const char*) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const auto betaSquared = [](double energy) {
    const double gamma = 1 + energy / kRestEnergy;
    return 1 - 1 / (gamma * gamma);
  };
  const double b2 = betaSquared(energyKeV), bc2 = betaSquared(edgeKeV);
  const double p = 0.72 + 0.039 * z - 0.0006 * z * z;
  const double t = FastPow(bc2 / b2, p) * FastLog(1 / bc2) + FastLog(b2 / (1 - b2)) - b2 +
                   (5.76 - 0.04 * z) * (1 - bc2 / b2);
  return 0.5 * t * 5.14 * FastPow(z, -0.48) * 254.9 / (b2 * edgeKeV);
}
