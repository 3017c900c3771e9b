#pragma once
// Natural exponential, logarithm and power for the tracking loop and the collectors, inline.
//
// A collision takes about ten exponentials and logarithms; called through the C library each
// costs an indirect jump, a wrapper that looks for errno cases, and the caller's registers. The
// functions here are the same algorithms as the system's libm on x86-64 with FMA (glibc ≥ 2.28,
// from ARM's optimized-routines): the same tables, the same polynomials and the same operations
// in the same order, fused multiply-adds included, so they return the very same bits and every
// result of a run stays what the libm gives. Arguments off the main paths (for exp |x| ≥ 512 or
// |x| < 2⁻⁵⁴; for log zero, negatives, subnormals, infinities and NaN) go to the libm itself.
//
// At start-up both are compared with the libm on a few thousand arguments spread over every
// table interval and both polynomial paths; if any differs (another C library or build of it)
// the libm is used throughout. A build without FMA always uses the libm. pow is the same exp
// after a logarithm carried to about 68 bits, with a table of its own.
#include <bit>
#include <cmath>
#include <cstdint>

#include "models/FastMathTables.h"

#if defined(__FMA__) && defined(__x86_64__)
#define QUOREL_INLINE_EXP_LOG 1
#else
#define QUOREL_INLINE_EXP_LOG 0
#endif

namespace fastmath {

/// True when the inline functions below agreed with the libm at start-up (always false in a
/// build without FMA).
extern const bool kInlineAgrees;

inline double Double(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}

/// e^(x + xTail) by the libm's exp, for 2⁻⁵⁴ ≤ |x| < 512; the tail (pow's, far below x) joins
/// the reduced argument, and exp itself has none.
template <bool kWithTail>
inline double ExpKernel(double x, [[maybe_unused]] double xTail) {
  const double invLn2N = Double(kExpHead[0]), negLn2HiN = Double(kExpHead[1]),
               negLn2LoN = Double(kExpHead[2]), c2 = Double(kExpHead[3]), c3 = Double(kExpHead[4]),
               c4 = Double(kExpHead[5]), c5 = Double(kExpHead[6]), shift = Double(kExpHead[7]);
  // x = k ln2 / 128 + r with |r| ≤ ln2 / 256, and e^x = 2^(k/128) e^r.
  const double z = std::fma(x, invLn2N, shift);
  const std::uint64_t ki = std::bit_cast<std::uint64_t>(z);
  const double kd = z - shift;
  double r = std::fma(kd, negLn2HiN, x);
  r = std::fma(kd, negLn2LoN, r);
  if constexpr (kWithTail) r = xTail + r;
  const std::uint64_t index = 2 * (ki & 127);
  const double tail = Double(kExpTable[index]);
  const double scale = Double(kExpTable[index + 1] + (ki << 45));
  const double r2 = r * r;
  const double t = std::fma(std::fma(r, c3, c2), r2, r + tail);
  const double p = std::fma(r2 * r2, std::fma(r, c5, c4), t);
  return std::fma(scale, p, scale);
}

/// e^x by the libm's algorithm, for 2⁻⁵⁴ ≤ |x| < 512.
inline double InlineExp(double x) {
  return ExpKernel<false>(x, 0.0);
}

/// ln x by the libm's algorithm for x within about 1/16 of 1 (x ≠ 1): a polynomial in x − 1
/// with the leading terms split for extra precision.
inline double InlineLogNearOne(double x) {
  const auto b = [](int i) { return Double(kLogHead[7 + i]); };
  const double r = x - 1.0;
  const double r2 = r * r;
  const double r3 = r * r2;
  const double p1 = std::fma(r2, b(3), std::fma(r, b(2), b(1)));
  const double p2 = std::fma(r2, b(6), std::fma(r, b(5), b(4)));
  double p3 = std::fma(r2, b(9), std::fma(r, b(8), b(7)));
  p3 = std::fma(r3, b(10), p3);
  const double p = std::fma(std::fma(p3, r3, p2), r3, p1);
  // r split into a high part of 26 bits and the rest (the multiplications are exact).
  const double rhi = std::fma(-0x1p27, r, std::fma(r, 0x1p27, r));
  const double rlo = r - rhi;
  const double rhi2 = rhi * rhi;
  const double hi = std::fma(rhi2, b(0), r);
  const double lo0 = std::fma(rhi2, b(0), r - hi);
  const double lo = std::fma(b(0) * rlo, rhi + r, lo0);
  return hi + std::fma(p, r3, lo);
}

/// ln x by the libm's algorithm for a normal positive x away from 1.
inline double InlineLogMain(std::uint64_t ix) {
  const double ln2Hi = Double(kLogHead[0]), ln2Lo = Double(kLogHead[1]);
  const auto a = [](int i) { return Double(kLogHead[2 + i]); };
  // x = 2^k z with z in [0x1.6p-1, 0x1.6p0), and z in one of 128 intervals around c.
  const std::uint64_t tmp = ix - 0x3fe6000000000000ULL;
  const auto i = static_cast<unsigned>((tmp >> 45) & 127);
  const auto k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const double z = Double(ix - (tmp & 0xfff0000000000000ULL));
  const double invc = Double(kLogTable[2 * i]), logc = Double(kLogTable[2 * i + 1]);
  const double kd = k;
  // ln x = k ln2 + ln c + ln(z / c), with r = z / c − 1 exact through the fused multiply-add.
  const double w = std::fma(kd, ln2Hi, logc);
  const double r = std::fma(z, invc, -1.0);
  const double q1 = std::fma(r, a(2), a(1));
  const double hi = r + w;
  const double r2 = r * r;
  const double lo = std::fma(kd, ln2Lo, w - hi + r);
  const double r3 = r * r2;
  const double q2 = std::fma(r, a(4), a(3));
  const double lo2 = std::fma(r2, a(0), lo);
  return std::fma(r3, std::fma(q2, r2, q1), lo2) + hi;
}

/// ln x to about 68 bits, as hi + lo, for a normal positive x: pow's first half.
inline void InlinePowLog(std::uint64_t ix, double& hi, double& lo) {
  // As log's main path with a table of its own, the products kept exact to their last bits.
  const double ln2Hi = Double(kPowLogHead[0]), ln2Lo = Double(kPowLogHead[1]);
  const auto a = [](int i) { return Double(kPowLogHead[2 + i]); };
  const std::uint64_t tmp = ix - 0x3fe6955500000000ULL;
  const auto i = static_cast<unsigned>((tmp >> 45) & 127);
  const auto k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const double z = Double(ix - (tmp & 0xfff0000000000000ULL));
  const double invc = Double(kPowLogTable[4 * i]), logc = Double(kPowLogTable[4 * i + 2]),
               logctail = Double(kPowLogTable[4 * i + 3]);
  const double kd = k;
  const double t1 = std::fma(kd, ln2Hi, logc);
  const double t2 = std::fma(kd, ln2Lo, logctail);
  const double r = std::fma(z, invc, -1.0);
  const double ar = r * a(0);
  const double q1 = std::fma(r, a(2), a(1));
  const double q2 = std::fma(r, a(4), a(3));
  const double h = r + t1;
  const double ar2 = r * ar;
  const double ar3 = r * ar2;
  const double lo2 = std::fma(ar, r, -ar2);  // the rounding error of ar2
  const double lo1 = t1 - h + r;
  const double q3 = std::fma(r, a(6), a(5));
  const double yHi = h + ar2;
  const double lo3 = h - yHi + ar2;
  const double p = std::fma(ar2, std::fma(q3, ar2, q2), q1);
  const double l = std::fma(ar3, p, t2 + lo1 + lo2 + lo3);
  hi = yHi + l;
  lo = yHi - hi + l;
}

/// e^x: the inline algorithm on its main path, the libm elsewhere.
inline double ExpInlineOrLibm(double x) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t top = (std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
  if (top - 0x3c9 <= 0x3e) return InlineExp(x);
#endif
  return std::exp(x);
}

/// ln x: the inline algorithm on its two paths, the libm elsewhere.
inline double LogInlineOrLibm(double x) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t ix = std::bit_cast<std::uint64_t>(x);
  if (ix - 0x3fee000000000000ULL <= 0x308ffffffffffULL) {
    return ix == 0x3ff0000000000000ULL ? 0.0 : InlineLogNearOne(x);
  }
  if ((ix >> 48) - 0x10 <= 0x7fdf) return InlineLogMain(ix);
#endif
  return std::log(x);
}

/// x^y: the inline algorithm where the libm takes its main path (x positive, normal and
/// finite, 2⁻⁶⁵ ≤ |y| < 2⁶³, and a result neither tiny nor huge), the libm elsewhere.
inline double PowInlineOrLibm(double x, double y) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t ix = std::bit_cast<std::uint64_t>(x), iy = std::bit_cast<std::uint64_t>(y);
  if ((ix >> 52) - 1 <= 0x7fd && ((iy >> 52) & 0x7ff) - 0x3be <= 0x7f) {
    double hi, lo;
    InlinePowLog(ix, hi, lo);
    const double eHi = y * hi;
    const double eLo = std::fma(y, lo, std::fma(hi, y, -eHi));
    const std::uint64_t top = (std::bit_cast<std::uint64_t>(eHi) >> 52) & 0x7ff;
    if (top - 0x3c9 <= 0x3e) return ExpKernel<true>(eHi, eLo);
  }
#endif
  return std::pow(x, y);
}

}  // namespace fastmath

/// e^x, bit for bit the libm's.
inline double FastExp(double x) {
  return fastmath::kInlineAgrees ? fastmath::ExpInlineOrLibm(x) : std::exp(x);
}

/// ln x, bit for bit the libm's.
inline double FastLog(double x) {
  return fastmath::kInlineAgrees ? fastmath::LogInlineOrLibm(x) : std::log(x);
}

/// x^y, bit for bit the libm's.
inline double FastPow(double x, double y) {
  return fastmath::kInlineAgrees ? fastmath::PowInlineOrLibm(x, y) : std::pow(x, y);
}
