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

double Pouchou(const Simulation&, int z, float edgeKeV, float energyKeV, const char* lineName) {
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

double BrownPowell(const Simulation&, int z, float edgeKeV, float energyKeV, const char* lineName) {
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
  return k;
}

}  // namespace

double Casnati(const Simulation&, int, float edgeKeV, float energyKeV, const char*) {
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

// The edge terms of four lanes, each lane's from its edge's CasnatiEdge.
struct CasnatiLanesEdge {
  V4 ec, ec1, ecPlus2TimesEc, ratioHi, ratioLo, edgeSquared;
  const CasnatiEdge* terms[4];  ///< each lane's (for the lanes off the main path)
};

CasnatiLanesEdge LanesEdge(const CasnatiEdge* const terms[4]) {
  const auto lanesOf = [&](auto field) {
    return _mm256_setr_pd(field(*terms[0]), field(*terms[1]), field(*terms[2]), field(*terms[3]));
  };
  return {lanesOf([](const CasnatiEdge& k) { return k.ec; }),
          lanesOf([](const CasnatiEdge& k) { return k.ec1; }),
          lanesOf([](const CasnatiEdge& k) { return k.ecPlus2TimesEc; }),
          lanesOf([](const CasnatiEdge& k) { return k.edgeRatio.hi; }),
          lanesOf([](const CasnatiEdge& k) { return k.edgeRatio.lo; }),
          lanesOf([](const CasnatiEdge& k) { return static_cast<double>(k.edgeSquared); }),
          {terms[0], terms[1], terms[2], terms[3]}};
}

// Casnati's arithmetic above, operation for operation, in four lanes of energies and edges (keV);
// ε and U are the single-precision quotients.
QUOREL_ALWAYS_INLINE V4 CasnatiLanes(__m128 energies, __m128 edges, const CasnatiLanesEdge& k) {
  const V4 e = _mm256_cvtps_pd(_mm_div_ps(energies, _mm_set1_ps(511.0f)));
  const V4 u = _mm256_cvtps_pd(_mm_div_ps(energies, edges));
  const V4 one = Splat(1.0), two = Splat(2.0);
  const V4 ePlus2 = _mm256_add_pd(e, two);
  const V4 phiBase = _mm256_div_pd(
      _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(e, k.ec), ePlus2), k.ec1),
      _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(ePlus2, e), k.ec1), k.ecPlus2TimesEc));
  const V4 q = _mm256_div_pd(_mm256_add_pd(e, one), _mm256_add_pd(k.ec, one));
  const V4 psi =
      _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(q, q), _mm256_add_pd(k.ec, two)), ePlus2);
  const V4 uu = _mm256_mul_pd(u, u);
  const V4 power = _mm256_sub_pd(_mm256_sub_pd(_mm256_div_pd(Splat(0.316), u), Splat(0.0318)),
                                 _mm256_div_pd(Splat(0.1135), uu));
  const V4 exponent =
      _mm256_sub_pd(_mm256_div_pd(Splat(0.317), uu), _mm256_div_pd(Splat(1.736), u));

  alignas(32) double lanes[4];
  V4 hi, lo;
  PowLog4(phiBase, hi, lo);
  int ok;
  V4 phi = PowFromLog4(Splat(1.5), hi, lo, ok);
  ok &= PowBaseLanes(phiBase);
  _mm256_store_pd(lanes, phiBase);
  phi = Patch(phi, ok, [&](int j) { return FastPow(lanes[j], 1.5); });
  V4 edgePower = PowFromLog4(power, k.ratioHi, k.ratioLo, ok);
  _mm256_store_pd(lanes, power);
  edgePower =
      Patch(edgePower, ok, [&](int j) { return FastPow(k.terms[j]->edgeRatio.x, lanes[j]); });
  _mm256_store_pd(lanes, exponent);
  const V4 exp = Patch(ExpKernel4<false>(exponent, exponent), ExpInlineLanes(exponent),
                       [&](int j) { return FastExp(lanes[j]); });
  _mm256_store_pd(lanes, u);
  const V4 log = Patch(LogMain4(u), LogMainLanes(u), [&](int j) { return FastLog(lanes[j]); });

  constexpr double kFactor = 1e28 * 2.8005264e-21 * 1.8496e-4;
  V4 result = _mm256_mul_pd(_mm256_mul_pd(Splat(kFactor), phi), psi);
  result = _mm256_mul_pd(_mm256_mul_pd(result, edgePower), Splat(10.57));
  result = _mm256_mul_pd(_mm256_mul_pd(result, exp), log);
  return _mm256_div_pd(_mm256_div_pd(result, u), k.edgeSquared);
}

}  // namespace
#endif

void Casnati4(const Simulation& simulation, const float edgeKeV[4], const float energyKeV[4],
              double out[4]) {
#if QUOREL_VECTOR_MATH
  bool vector = fastmath::kInlineAgrees;
  const CasnatiEdge* terms[4] = {};
  for (int j = 0; j < 4 && vector; ++j) {
    if (!Ionises(edgeKeV[j], energyKeV[j])) {
      vector = false;
      break;
    }
    // The four shells are most often one element's: its terms looked up once.
    terms[j] =
        j > 0 && terms[j - 1]->edgeKeV == edgeKeV[j] ? terms[j - 1] : &CasnatiEdgeTerms(edgeKeV[j]);
    vector = terms[j]->edgeRatio.inlinePath;
  }
  if (vector) {
    // The caller has just written the arrays one float at a time: read one by one, they come
    // from the store buffer; read as a vector, they would wait for the writes to reach the cache.
    const auto gather = [](const float* f) {
      return _mm_unpacklo_ps(_mm_unpacklo_ps(_mm_load_ss(f), _mm_load_ss(f + 2)),
                             _mm_unpacklo_ps(_mm_load_ss(f + 1), _mm_load_ss(f + 3)));
    };
    _mm256_storeu_pd(out, CasnatiLanes(gather(energyKeV), gather(edgeKeV), LanesEdge(terms)));
    return;
  }
#endif
  for (int j = 0; j < 4; ++j) out[j] = Casnati(simulation, 0, edgeKeV[j], energyKeV[j], "");
}

void CasnatiAtEdge(const Simulation& simulation, float edgeKeV, const float* energyKeV,
                   std::size_t count, double* out) {
  std::size_t i = 0;
#if QUOREL_VECTOR_MATH
  if (fastmath::kInlineAgrees && edgeKeV > 0.0f) {
    const CasnatiEdge* k = &CasnatiEdgeTerms(edgeKeV);
    if (k->edgeRatio.inlinePath) {
      const CasnatiEdge* const terms[4] = {k, k, k, k};
      const CasnatiLanesEdge lanesEdge = LanesEdge(terms);
      const __m128 edges = _mm_set1_ps(edgeKeV);
      for (; i + 4 <= count; i += 4) {
        const __m128 energies = _mm_loadu_ps(energyKeV + i);
        if (_mm_movemask_ps(_mm_cmp_ps(edges, energies, _CMP_GT_OQ)) != 0) {
          for (std::size_t j = i; j < i + 4; ++j) {
            out[j] = Casnati(simulation, 0, edgeKeV, energyKeV[j], "");
          }
          continue;
        }
        _mm256_storeu_pd(out + i, CasnatiLanes(energies, edges, lanesEdge));
      }
    }
  }
#endif
  for (; i < count; ++i) out[i] = Casnati(simulation, 0, edgeKeV, energyKeV[i], "");
}

double Gryzinsky(const Simulation&, int, float edgeKeV, float energyKeV, const char*) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const double u = static_cast<double>(energyKeV) / edgeKeV;
  const float inverseSquare = 1.0f / (edgeKeV * edgeKeV);
  // The logarithm of the bracket is the constant ln 3.7 (ln(2.7 + (U − 1)⁰)).
  return 1e24 * 6.51e-20 * inverseSquare * (1 / u) * ((u - 1) / (u + 1)) *
         (1 + 2.0 / 3.0 * (1 - 1 / (2 * u)) * FastLog(3.7));
}

double Jakoby(const Simulation&, int z, float edgeKeV, float energyKeV, const char*) {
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
