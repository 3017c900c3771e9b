/*
 * Computes per-element factors that turn a shell's ionisation count into line intensities.
 * Fluorescence yields come from a polynomial in Z or from tables indexed by Z − 12, the relative
 * weights of the K and L lines come from fits in ln Z, and detector efficiency depends on a line's
 * energy. LineFactor folds efficiency, yield, atoms per gram and shell electron count into one
 * factor per shell. LineShares divides each line's own product by that factor, so multiplying a
 * share by the shell's emitted total gives the line. The functions keep no state.
 */
#include "models/xray/XRayLines.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "models/Element.h"
#include "models/FastMath.h"
#include "models/absorption/MassAbsorption.h"

namespace {

// L-shell fluorescence yields, Z = 12 … 110.
constexpr std::array<float, 99> kL3Yield = {
    0.0012, 0.00075, 0.00038, 0.00031, 0.00026, 0.00024, 0.00022, 0.00027, 0.00033, 0.00084, 0.0015,
    0.0026, 0.0037,  0.005,   0.0063,  0.0077,  0.0093,  0.011,   0.012,   0.013,   0.015,   0.016,
    0.018,  0.02,    0.022,   0.024,   0.026,   0.028,   0.031,   0.034,   0.037,   0.04,    0.043,
    0.046,  0.049,   0.052,   0.056,   0.06,    0.064,   0.069,   0.074,   0.079,   0.085,   0.091,
    0.097,  0.104,   0.111,   0.118,   0.125,   0.132,   0.139,   0.147,   0.155,   0.164,   0.174,
    0.182,  0.192,   0.201,   0.21,    0.22,    0.231,   0.243,   0.255,   0.268,   0.281,   0.294,
    0.306,  0.32,    0.333,   0.347,   0.36,    0.373,   0.38,    0.399,   0.411,   0.424,   0.437,
    0.45,   0.463,   0.476,   0.489,   0.502,   0.514,   0.526,   0.539,   0.55,    0.56,    0.57,
    0.579,  0.588,   0.596,   0.604,   0.611,   0.618,   0.624,   0.63,    0.635,   0.64,    0.644};
// LII yields, indexed like the LIII table: entry z − 12, so the 99 entries cover Z = 12 … 110, the
// range FluorescenceYield checks before indexing.
constexpr std::array<float, 99> kL2Yield = {
    0.0012, 0.00075, 0.00037, 0.00031, 0.00026, 0.00024, 0.00022, 0.00027, 0.00033, 0.00084, 0.0015,
    0.0026, 0.0037,  0.005,   0.0063,  0.0077,  0.0086,  0.01,    0.011,   0.012,   0.013,   0.014,
    0.016,  0.018,   0.02,    0.022,   0.024,   0.026,   0.028,   0.031,   0.034,   0.037,   0.04,
    0.043,  0.047,   0.051,   0.056,   0.061,   0.065,   0.069,   0.074,   0.079,   0.083,   0.09,
    0.096,  0.103,   0.11,    0.117,   0.124,   0.132,   0.14,    0.149,   0.158,   0.167,   0.178,
    0.189,  0.2,     0.211,   0.222,   0.234,   0.246,   0.258,   0.27,    0.283,   0.295,   0.308,
    0.321,  0.334,   0.347,   0.36,    0.373,   0.387,   0.401,   0.415,   0.429,   0.443,   0.456,
    0.468,  0.479,   0.472,   0.467,   0.466,   0.464,   0.471,   0.479,   0.485,   0.49,    0.497,
    0.506,  0.515,   0.524,   0.533,   0.544,   0.553,   0.562,   0.573,   0.584,   0.59,    0.598};
// LI yields, with the same Z range and indexing as the two tables above.
constexpr std::array<float, 99> kL1Yield = {
    2.9e-05, 2.6e-05, 3e-05,   3.9e-05, 7.4e-05, 0.00012, 0.00018, 0.00024, 0.00031, 0.00039,
    0.00047, 0.00058, 0.00071, 0.00084, 0.001,   0.0012,  0.0014,  0.0016,  0.0018,  0.0021,
    0.0024,  0.0028,  0.0032,  0.0036,  0.0041,  0.0046,  0.0051,  0.0059,  0.0068,  0.0094,
    0.01,    0.011,   0.012,   0.013,   0.014,   0.016,   0.018,   0.02,    0.037,   0.039,
    0.041,   0.044,   0.046,   0.049,   0.052,   0.055,   0.058,   0.061,   0.064,   0.066,
    0.071,   0.075,   0.079,   0.083,   0.089,   0.094,   0.1,     0.106,   0.112,   0.12,
    0.128,   0.137,   0.147,   0.144,   0.13,    0.12,    0.114,   0.107,   0.107,   0.107,
    0.112,   0.117,   0.122,   0.128,   0.134,   0.139,   0.146,   0.153,   0.161,   0.162,
    0.176,   0.187,   0.205,   0.218,   0.228,   0.236,   0.244,   0.253,   0.263,   0.272,
    0.28,    0.282,   0.291,   0.3,     0.31,    0.32,    0.331,   0.343,   0.354};

// Maps the fitted parameter b to a yield as b⁴/(1 + b⁴): b = 0 gives 0, b = 1 gives 0.5, and any
// finite b gives less than 1.
double FluorescenceFromB(float b) {
  const double b4 = std::pow(static_cast<double>(b), 4);
  return b4 / (1 + b4);
}

}  // namespace

std::array<double, 9> LineShares(const Element_Info& element) {
  std::array<double, 9> shares{};
  // Without a positive atomic weight all nine shares stay 0, so atomsPerGram is never formed from
  // a zero or negative weight.
  if (element.atomicWeight <= 0.0) return shares;
  const double atomsPerGram = 6.023e23 / element.atomicWeight;
  // The normalisation multiplies a shell's emitted total by its line factor and each line by
  // fluorescence yield × atoms per gram × shell electrons × its weight: the ratio of the two.
  if (const double o = LineFactor(element, kShellLineNames[0]); o > 0.0) {
    const double b = FluorescenceYield(element.z, "K") * atomsPerGram * 1.591545709192768e-25;
    // A K line's share is its weight's fraction of the sum; a zero or negative weight contributes
    // nothing, e.g. Z = 31 gives a slightly negative last weight that is dropped here.
    const KWeights weights = KLineWeights(element.z);
    for (std::size_t k = 0; k < 4; ++k) {
      const double w = weights.w[k];
      shares[k] = weights.sum > 0 && w > 0 ? w / weights.sum * b / o : 0.0;
    }
  }
  if (const double u = LineFactor(element, kShellLineNames[1]); u > 0.0) {
    const double b =
        FluorescenceYield(element.z, kShellLineNames[1]) * atomsPerGram * 3.183091418385536e-25;
    const std::array<double, 4> fractions = LLineWeights(element.z);
    // The L fractions are already divided by their total in LLineWeights, so they are used as they
    // are.
    for (std::size_t k = 0; k < 4; ++k) shares[4 + k] = fractions[k] * b / u;
  }
  // The M shell has a single line, entry 8; like the other shells it stays 0 when the shell's
  // LineFactor is not positive.
  if (const double o = LineFactor(element, kShellLineNames[2]); o > 0.0) {
    shares[8] = FluorescenceYield(element.z, kShellLineNames[2]) * atomsPerGram *
                1.4323911382734911e-24 * 0.58 / o;
  }
  return shares;
}

double LineFactor(const Element_Info& element, const char* lineName) {
  double electrons = 0.0;
  std::size_t line = 0;
  const std::string_view name(lineName);
  if (name.starts_with("K")) {
    electrons = 2;
  } else if (name.starts_with("LIII")) {
    electrons = 4;
    line = 1;
  } else if (name.starts_with("LI")) {  // LII and LI
    electrons = 2;
    line = 1;
  } else if (name.starts_with("M")) {
    electrons = 18;
    line = 2;
  }
  // An unrecognised prefix leaves 0 electrons and so a factor of 0; a non-positive atomic weight
  // returns 0 before the division.
  if (element.atomicWeight <= 0.0) return 0.0;
  return DetectorEfficiency(element.lineEnergy[line]) * FluorescenceYield(element.z, lineName) *
         (6.023e23 / element.atomicWeight) * electrons * 1e-24 * 1243395.0853068503;
}

double FluorescenceYield(int z, const char* shellName) {
  const std::string_view name(shellName);
  // An empty name has no first character to switch on, so it returns 0.
  if (name.empty()) return 0.0;
  const double Z = z;
  switch (name[0]) {
    case 'K': {
      // Z 3 and 4 take fixed yields; other Z below 5 keep b = 0 and so a yield of 0, Z 5 … 14 use
      // the second cubic and Z above 14 the first.
      if (z == 3) return 1.06e-4;
      if (z == 4) return 4.5e-4;
      double b = 0.0;
      if (z > 14) {
        b = 0.07789605346 + 0.02703860259 * Z + 0.0001436558066 * Z * Z -
            1.692393651e-6 * Z * Z * Z;
      } else if (z >= 5) {
        b = 0.0688372 + 0.0242229 * Z + 3.31756e-4 * Z * Z - 4.150222e-6 * Z * Z * Z;
      }
      return FluorescenceFromB(static_cast<float>(b));
    }
    case 'M':
      // The M yield comes from one quadratic in Z for every Z, with no range check.
      return FluorescenceFromB(static_cast<float>(0.00386 * Z - 0.00036 + 2.0101e-7 * Z * Z));
    case 'L': {
      if (z < 12 || z > 110) return 0.0;
      const auto column = static_cast<std::size_t>(z - 12);
      // The table is chosen by how far the run of 'I's reaches: "LIII*" has 'I' at index 3 and
      // reads the LIII table; "LII" has only 3 characters and reads the LII table; "LI" reads the
      // LI table; "L" alone returns 0.
      if (name.size() > 3 && name[3] == 'I') return kL3Yield[column];
      if (name.size() > 2 && name[2] == 'I') return kL2Yield[column];
      if (name.size() > 1 && name[1] == 'I') return kL1Yield[column];
      return 0.0;
    }
    default:
      return 0.0;
  }
}

KWeights KLineWeights(int z) {
  // max(z, 1) keeps the logarithm finite when z is 0 or negative.
  const double l = FastLog(static_cast<double>(std::max(z, 1)));
  const double Z = z;
  // The first K line is fixed at 100 and the others start at 0, staying 0 below their Z ranges:
  // entry 1 below Z 10, entry 2 below 12, entry 3 below 31.
  KWeights k{{100.0, 0.0, 0.0, 0.0}, 0.0};
  if (z >= 10) k.w[1] = 49.72 + 0.04127 * Z + 1.75e-4 * Z * Z + 9.512e-6 * Z * Z * Z;
  if (z >= 12 && z <= 20) {
    k.w[2] = 38935.1 * l - 25904.2 - 21916.9 * l * l + 5471.9 * l * l * l - 510.76 * l * l * l * l;
  } else if (z > 20 && z <= 29) {
    k.w[2] = 1.86 * l + 14.74;
  } else if (z > 29) {
    k.w[2] = 13.15 * l - 23.13;
  }
  if (z >= 31 && z <= 39) {
    k.w[3] = 15.68 * l - 53.85;
  } else if (z >= 40 && z <= 47) {
    k.w[3] = 6.2 * l - 19.1;
  } else if (z >= 48 && z <= 56) {
    k.w[3] = 16.87 * l - 60.3;
  } else if (z >= 57 && z <= 70) {
    k.w[3] = 3.41 * l - 5.98;
  } else if (z > 70) {
    k.w[3] = 11.23 * l - 39.22;
  }
  k.sum = k.w[0] + k.w[1] + k.w[2] + k.w[3];
  return k;
}

std::array<double, 4> LLineWeights(int z) {
  // Worked case Z = 30: a = 126.6·ln 30 − 407.4 ≈ 23.2, b = c = 0, d ≈ 123.2, giving fractions ≈
  // 0.812 and 0.188 for the first two lines.
  const double l = FastLog(static_cast<double>(std::max(z, 1)));
  double a = 0.0, b = 0.0, c = 0.0;
  if (z >= 26 && z <= 37) {
    a = 126.6 * l - 407.4;
  } else if (z > 37) {
    a = 53;
  }
  if (z >= 40 && z <= 59) {
    b = 61.75 * l - 227.8;
  } else if (z > 59) {
    b = 24;
  }
  if (z >= 40 && z <= 59) {
    c = 23.2 * l - 85;
  } else if (z == 39 || z > 59) {
    c = 10;
  }
  const double d = 100 + a + b + c;
  // A negative fitted weight gets fraction 0 but still lowers d, so the fractions then sum to
  // slightly more than 1.
  const auto fraction = [d](double w) { return d > 0 && w > 0 ? w / d : 0.0; };
  return {fraction(100), fraction(a), fraction(b), fraction(c)};
}

float DetectorEfficiency(float energyKeV) {
  // Energies at or below 0.03 keV count as not detected, which also avoids dividing by zero or a
  // negative energy below.
  if (energyKeV <= 0.03f) return 0.0f;
  // Converts the energy to the wavelength that the mass absorption functions take.
  const float lambda = 12.3981f / energyKeV;
  if (energyKeV < 7.0f) {
    const float al = ZaluzecMac(lambda, 13), carbon = ZaluzecMac(lambda, 6);
    const float hydrogen = ZaluzecMac(lambda, 1), oxygen = ZaluzecMac(lambda, 8);
    const float si = ZaluzecMac(lambda, 14);
    // Each term is two constants times a layer's mass absorption at this wavelength; the middle
    // term mixes carbon, hydrogen and oxygen absorption by fixed fractions, and the transmission
    // is exp(−exponent).
    const float exponent =
        2.7f * 1.2e-5f * al +
        2.34f * 1.3e-5f * (0.6063f * carbon + 0.0707f * hydrogen + 0.3231f * oxygen) +
        2.34f * 5e-6f * si;
    return FastExp(-exponent);
  }
  if (energyKeV <= 15.0f) return 1.0f;
  // Above 15 keV the efficiency is the fraction absorbed in silicon, 1 − exp(−μ·2.34·0.3), so it
  // falls as the silicon absorbs less.
  return 1.0f - FastExp(-ParametrisedMac(lambda, 14) * 2.34f * 0.3f);
}
