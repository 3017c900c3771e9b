/*
 * Computes inner-shell ionisation cross sections by five empirical models, each returning 0 unless
 * Ionises accepts the edge and energy. Casnati's model reads per-edge terms from a small
 * per-thread cache (CasnatiEdgeTerms), which the scalar formula and the four-lane production
 * share. CasnatiProduction first lets the vector route fill the largest multiple of four flights,
 * where that route is compiled in and enabled, then finishes with the scalar formula, so every
 * output equals float(Casnati × length).
 */
#include "models/xray/IonisationCrossSections.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "models/FastMath.h"
#include "models/FastMathVector.h"
#include "models/xray/CasnatiEdge.h"
#include "models/xray/IonisationCrossSections4.h"

namespace {

// The rest energy of the electron as the models write it (keV).
constexpr double kRestEnergy = 511.0;

// An edge equal to the energy counts (U = 1), while a zero or negative edge never ionises.
bool Ionises(float edgeKeV, float energyKeV) {
  return edgeKeV > 0.0f && !(edgeKeV > energyKeV);
}

}  // namespace

double Pouchou(int z, float edgeKeV, float energyKeV, const char* lineName) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const double u = static_cast<double>(energyKeV) / edgeKeV;
  double m = 0.78;
  double d = 5.7 * m;
  // Only the first character selects the shell. For K at z = 5, m = 0.86 + 0.12·e⁻¹ ≈ 0.904 and d
  // = 3.8·m ≈ 3.44. Shells other than K and L keep m = 0.78 and d = 5.7·0.78.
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
  // K shells take 0.52 + 0.0029·Z (0.604 at Z = 29), and every other shell takes 0.44 + 0.002·Z.
  const double e = lineName[0] == 'K' ? 0.52 + 0.0029 * z : 0.44 + 0.002 * z;
  // The product is formed in single precision before it is widened in the division.
  const float product = edgeKeV * energyKeV;
  return 65144.0 * e * FastLog(u) / product;
}

const CasnatiEdge& CasnatiEdgeTerms(float edgeKeV) {
  // Eight edges are kept per thread, matched by exact float equality and replaced in turn through
  // next. A returned reference holds its terms only until eight further new edges have been
  // computed on the same thread.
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
  // Gathers the constant factors of Casnati's product with (ε_c + 2)/Ec², for ProductionEnd's
  // single multiplication.
  k.productionFactor =
      1e28 * 2.8005264e-21 * 1.8496e-4 * 10.57 * (k.ec + 2) / static_cast<double>(k.edgeSquared);
  return k;
}

double Casnati(int, float edgeKeV, float energyKeV, const char*) {
  if (!Ionises(edgeKeV, energyKeV)) return 0.0;
  const CasnatiEdge& k = CasnatiEdgeTerms(edgeKeV);
  const double ec = k.ec;
  // Single-precision quotients, widened afterwards, which are the same ε and U that the four-lane
  // route takes.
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

void CasnatiProduction(float edgeKeV, const float* energyKeV, const double* lengths,
                       std::size_t count, float* out) {
  const auto exact = [&](std::size_t i) {
    return static_cast<float>(Casnati(0, edgeKeV, energyKeV[i], "") * lengths[i]);
  };
  std::size_t i = 0;
#if QUOREL_VECTOR_MATH
  // The vector route returns how many leading flights it wrote, always a multiple of four.
  if (fastmath::kInlineAgrees && edgeKeV > 0.0f) {
    i = CasnatiProduction4(edgeKeV, energyKeV, lengths, count, out);
  }
#endif
  // Whatever the vector route left, or every flight without it, goes through the formula.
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
  // β² from γ = 1 + E/511. For E = 511 keV, γ = 2 and β² = 0.75.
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
