#pragma once
// Natural exponential, logarithm, power, sine and cosine for the tracking loop and the
// collectors, inline.
//
// A collision takes about ten exponentials and logarithms and two sine-cosine pairs; called
// through the C library each costs an indirect jump, a wrapper (errno cases for exp and log, a
// save and restore of the rounding mode for sincos), and the caller's registers. The functions
// here are the same algorithms as the system's libm on x86-64 with FMA (glibc ≥ 2.28: exp, log
// and pow from ARM's optimized-routines, sincos from the IBM Accurate Mathematical Library): the
// same tables, the same polynomials and the same operations in the same order, fused
// multiply-adds included, so they return the very same bits and every result of a run stays
// what the libm gives. Arguments off the main paths (for exp |x| ≥ 512 or |x| < 2⁻⁵⁴; for log
// zero, negatives, subnormals, infinities and NaN; for sincos |x| ≥ 105414350) go to the libm.
//
// At start-up all are compared with the libm on a few thousand arguments spread over every
// table interval and every polynomial path; if any differs (another C library or build of it)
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

// The hot paths call these a dozen times per collision: inlined everywhere, whatever the
// compiler's size heuristics say (the calls and their saved registers cost as much as the work).
#define QUOREL_ALWAYS_INLINE [[gnu::always_inline]] inline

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
QUOREL_ALWAYS_INLINE double ExpKernel(double x, [[maybe_unused]] double xTail) {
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
QUOREL_ALWAYS_INLINE double InlineExp(double x) {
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

/// x = 2^k z with z in [c, 2c) (c set by `offset`) and z in one of 128 intervals: the split
/// with which both logarithms (log's and pow's) start.
struct LogSplit {
  unsigned i;  ///< the interval of z
  double kd;   ///< k
  double z;
};
QUOREL_ALWAYS_INLINE LogSplit SplitForLog(std::uint64_t ix, std::uint64_t offset) {
  const std::uint64_t tmp = ix - offset;
  const auto k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  return {static_cast<unsigned>((tmp >> 45) & 127), static_cast<double>(k),
          Double(ix - (tmp & 0xfff0000000000000ULL))};
}

/// ln x by the libm's algorithm for a normal positive x away from 1.
QUOREL_ALWAYS_INLINE double InlineLogMain(std::uint64_t ix) {
  const double ln2Hi = Double(kLogHead[0]), ln2Lo = Double(kLogHead[1]);
  const auto a = [](int i) { return Double(kLogHead[2 + i]); };
  // z in [0x1.6p-1, 0x1.6p0), in one of 128 intervals around c.
  const auto [i, kd, z] = SplitForLog(ix, 0x3fe6000000000000ULL);
  const double invc = Double(kLogTable[2 * i]), logc = Double(kLogTable[2 * i + 1]);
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
QUOREL_ALWAYS_INLINE void InlinePowLog(std::uint64_t ix, double& hi, double& lo) {
  // As log's main path with a table of its own, the products kept exact to their last bits.
  const double ln2Hi = Double(kPowLogHead[0]), ln2Lo = Double(kPowLogHead[1]);
  const auto a = [](int i) { return Double(kPowLogHead[2 + i]); };
  const auto [i, kd, z] = SplitForLog(ix, 0x3fe6955500000000ULL);
  const double invc = Double(kPowLogTable[4 * i]), logc = Double(kPowLogTable[4 * i + 2]),
               logctail = Double(kPowLogTable[4 * i + 3]);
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

// sin and cos: x = x_k + r with x_k the nearest multiple of 1/128, sin x_k and cos x_k (each a
// double and its tail) from the table, sin r and cos r from short polynomials, and the angle
// addition formulas summed with fused multiply-adds where the libm's build has them.
namespace sincos {
inline constexpr double kS1 = -0x1.5555555555555p-3, kS2 = 0x1.1111111110ECEp-7,
                        kS3 = -0x1.A01A019DB08B8p-13, kS4 = 0x1.71DE27B9A7ED9p-19,
                        kS5 = -0x1.ADDFFC2FCDF59p-26;
inline constexpr double kSn3 = -1.66666666666664880952546298448555E-01,
                        kSn5 = 8.33333214285722277379541354343671E-03,
                        kCs2 = 4.99999999999999999999950396842453E-01,
                        kCs4 = -4.16666666666664434524222570944589E-02,
                        kCs6 = 1.38888874007937613028114285595617E-03;
// The sine takes its Taylor polynomial below this, its table above.
inline constexpr double kTaylorLimit = 0.126;
// 1.5 · 2^45: adding it rounds |x| to a multiple of 1/128 whose numerator lands in the low word.
inline constexpr double kBig = 0x1.8p45;
// π/2 as a double and its tail; π/2 in three parts for the reduction, 2/π, and 1.5 · 2^52.
inline constexpr double kHalfPi = 0x1.921FB54442D18p0, kHalfPiTail = 0x1.1A62633145C07p-54;
inline constexpr double kMp1 = 0x1.921FB58000000p0, kMp2 = -0x1.DDE973C000000p-27,
                        kPp3 = -0x1.CB3B398000000p-55, kPp4 = -0x1.d747f23e32ed7p-83;
inline constexpr double kTwoOverPi = 0x1.45F306DC9C883p-1, kToInt = 0x1.8p52;

struct Entry {
  double sn, ssn, cs, ccs;
};
QUOREL_ALWAYS_INLINE Entry TableEntry(double u) {
  const auto k = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(u)) * 4;
  return {Double(kSinCosTable[k]), Double(kSinCosTable[k + 1]), Double(kSinCosTable[k + 2]),
          Double(kSinCosTable[k + 3])};
}

// cos(x + dx) for |x| ≤ 0.86.
QUOREL_ALWAYS_INLINE double Cos(double x, double dx) {
  if (x < 0) dx = -dx;
  const double ax = std::fabs(x);
  const double u = kBig + ax;
  const double r = ax - (u - kBig) + dx;
  const double rr = r * r;
  const double s = std::fma(r * rr, std::fma(rr, kSn5, kSn3), r);
  const double c = rr * std::fma(rr, std::fma(rr, kCs6, kCs4), kCs2);
  const Entry t = TableEntry(u);
  const double cor = std::fma(-s, t.sn, std::fma(-c, t.cs, std::fma(-s, t.ssn, t.ccs)));
  return t.cs + cor;
}

// sin(x + dx) for |x| < 0.126 by its Taylor polynomial.
QUOREL_ALWAYS_INLINE double TaylorSin(double x, double dx) {
  const double xx = x * x;
  const double p = std::fma(xx, std::fma(xx, std::fma(xx, std::fma(xx, kS5, kS4), kS3), kS2), kS1);
  return x + std::fma(xx, std::fma(x, p, -(dx * 0.5)), dx);
}

// sin(x + dx) for 0.126 ≤ |x| ≤ 0.86 from the table.
QUOREL_ALWAYS_INLINE double TableSin(double x, double dx) {
  const double sign = x;
  // dx negated where x ≤ 0, without a branch: the sign of a reduced angle is as good as random.
  dx = std::bit_cast<double>(std::bit_cast<std::uint64_t>(dx) ^
                             (static_cast<std::uint64_t>(x <= 0) << 63));
  const double ax = std::fabs(x);
  const double u = kBig + ax;
  const double r = ax - (u - kBig);
  const double rr = r * r;
  const double s = std::fma(rr * r, std::fma(rr, kSn5, kSn3), dx) + r;
  const double c = std::fma(dx, r, rr * std::fma(rr, std::fma(rr, kCs6, kCs4), kCs2));
  const Entry t = TableEntry(u);
  const double cor = std::fma(s, t.cs, std::fma(-c, t.sn, std::fma(s, t.ccs, t.ssn)));
  return std::copysign(cor + t.sn, sign);
}

// sin(x + dx) for |x| ≤ 0.86: a Taylor polynomial below 0.126, the table above. Where the way is
// not known beforehand (a reduced azimuth, a deflection without a hint) both are worked out and
// the result chosen by a mask: either way is common, so a branch would be mispredicted often,
// and a deflection's sine comes late in a collision, where a misprediction throws away much of
// the work in flight.
QUOREL_ALWAYS_INLINE double Sin(double x, double dx) {
  const double taylor = TaylorSin(x, dx);
  const std::uint64_t useTaylor = 0 - static_cast<std::uint64_t>(std::fabs(x) < kTaylorLimit);
  const double fromTable = TableSin(x, dx);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(taylor) & useTaylor) |
                               (std::bit_cast<std::uint64_t>(fromTable) & ~useTaylor));
}
}  // namespace sincos

/// Which of the sine's ways an angle below 0.86 most likely takes, where the caller knows it
/// before the angle itself: the sine then works out that way alone (after checking it).
enum class SinePath { Unknown, Taylor, Table };

/// sin x and cos x by the libm's sincos for |x| < 105414350 (true), false elsewhere; `path`
/// (only a hint) for an angle below 0.86.
QUOREL_ALWAYS_INLINE bool InlineSinCos(double x, double& sinX, double& cosX,
                                       SinePath path = SinePath::Unknown) {
  using namespace sincos;
  const auto k = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32) & 0x7fffffffU;
  if (k < 0x400368fdU) {
    if (k < 0x3e400000U) {  // |x| < 2⁻²⁷
      sinX = x;
      cosX = 1.0;
    } else if (k < 0x3feb6000U) {  // |x| < 0.855469
      const bool taylor = std::fabs(x) < kTaylorLimit;
      if (path == SinePath::Taylor && taylor) [[likely]] {
        sinX = TaylorSin(x, 0);
      } else if (path == SinePath::Table && !taylor) [[likely]] {
        sinX = TableSin(x, 0);
      } else {
        sinX = Sin(x, 0);
      }
      cosX = Cos(x, 0);
    } else {  // |x| < 2.426265: from π/2 − |x| as a double and its tail
      const double y = kHalfPi - std::fabs(x);
      const double a = y + kHalfPiTail;
      const double da = (y - a) + kHalfPiTail;
      sinX = std::copysign(Cos(a, da), x);
      cosX = Sin(a, da);
    }
    return true;
  }
  if (k >= 0x419921FBU) return false;
  // x = n π/2 + a + da, |a| ≤ π/4, the multiple of π/2 taken off in four parts.
  const double t = std::fma(x, kTwoOverPi, kToInt);
  const double xn = t - kToInt;
  const double y = std::fma(-xn, kMp2, std::fma(-xn, kMp1, x));
  const auto n = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(t)) & 3;
  const double t2 = std::fma(-xn, kPp3, y);
  double db = std::fma(-xn, kPp3, y - t2);
  double a = std::fma(-xn, kPp4, t2);
  db = db + std::fma(-xn, kPp4, t2 - a);
  // The quadrant's negations and swap as bit operations: n is as good as random for a random
  // angle, and a branch on it would be mispredicted every other time.
  const std::uint64_t flip = static_cast<std::uint64_t>((n + 1) & 2) << 62;  // n = 1 or 2
  a = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) ^ flip);
  db = std::bit_cast<double>(std::bit_cast<std::uint64_t>(db) ^ flip);
  const std::uint64_t s = std::bit_cast<std::uint64_t>(Sin(a, db));
  const std::uint64_t c =
      std::bit_cast<std::uint64_t>(Cos(a, db)) ^ (static_cast<std::uint64_t>(n & 2) << 62);
  const std::uint64_t swap = 0 - static_cast<std::uint64_t>(n & 1);
  sinX = std::bit_cast<double>((c & swap) | (s & ~swap));
  cosX = std::bit_cast<double>((s & swap) | (c & ~swap));
  return true;
}

/// e^x: the inline algorithm on its main path, the libm elsewhere.
QUOREL_ALWAYS_INLINE double ExpInlineOrLibm(double x) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t top = (std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
  if (top - 0x3c9 <= 0x3e) return InlineExp(x);
#endif
  return std::exp(x);
}

/// ln x: the inline algorithm on its two paths, the libm elsewhere.
QUOREL_ALWAYS_INLINE double LogInlineOrLibm(double x) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t ix = std::bit_cast<std::uint64_t>(x);
  if (ix - 0x3fee000000000000ULL <= 0x308ffffffffffULL) {
    return ix == 0x3ff0000000000000ULL ? 0.0 : InlineLogNearOne(x);
  }
  if ((ix >> 48) - 0x10 <= 0x7fdf) return InlineLogMain(ix);
#endif
  return std::log(x);
}

/// sin x and cos x: the inline algorithm where it applies, the libm elsewhere.
QUOREL_ALWAYS_INLINE void SinCosInlineOrLibm(double x, double& sinX, double& cosX,
                                             SinePath path = SinePath::Unknown) {
#if QUOREL_INLINE_EXP_LOG
  if (InlineSinCos(x, sinX, cosX, path)) return;
#else
  (void)path;
#endif
  sinX = std::sin(x);
  cosX = std::cos(x);
}

/// True when pow's inline algorithm takes x as its base: positive, normal and finite.
QUOREL_ALWAYS_INLINE bool InlinePowBase(std::uint64_t ix) {
  return (ix >> 52) - 1 <= 0x7fd;
}

/// x^y from pow's logarithm of x (hi + lo): the inline algorithm where the libm takes its main
/// path (2⁻⁶⁵ ≤ |y| < 2⁶³ and a result neither tiny nor huge), the libm elsewhere.
QUOREL_ALWAYS_INLINE double PowFromLog(double x, double y, double hi, double lo) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t iy = std::bit_cast<std::uint64_t>(y);
  if (((iy >> 52) & 0x7ff) - 0x3be <= 0x7f) {
    const double eHi = y * hi;
    const double eLo = std::fma(y, lo, std::fma(hi, y, -eHi));
    const std::uint64_t top = (std::bit_cast<std::uint64_t>(eHi) >> 52) & 0x7ff;
    if (top - 0x3c9 <= 0x3e) return ExpKernel<true>(eHi, eLo);
  }
#else
  (void)hi;
  (void)lo;
#endif
  return std::pow(x, y);
}

/// x^y: the inline algorithm where the libm takes its main path, the libm elsewhere.
QUOREL_ALWAYS_INLINE double PowInlineOrLibm(double x, double y) {
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t ix = std::bit_cast<std::uint64_t>(x);
  if (InlinePowBase(ix)) {
    double hi, lo;
    InlinePowLog(ix, hi, lo);
    return PowFromLog(x, y, hi, lo);
  }
#endif
  return std::pow(x, y);
}

}  // namespace fastmath

/// e^x, bit for bit the libm's.
QUOREL_ALWAYS_INLINE double FastExp(double x) {
  return fastmath::kInlineAgrees ? fastmath::ExpInlineOrLibm(x) : std::exp(x);
}

/// ln x, bit for bit the libm's.
QUOREL_ALWAYS_INLINE double FastLog(double x) {
  return fastmath::kInlineAgrees ? fastmath::LogInlineOrLibm(x) : std::log(x);
}

/// x^y, bit for bit the libm's.
QUOREL_ALWAYS_INLINE double FastPow(double x, double y) {
  return fastmath::kInlineAgrees ? fastmath::PowInlineOrLibm(x, y) : std::pow(x, y);
}

/// sin x and cos x, bit for bit the libm's.
QUOREL_ALWAYS_INLINE void FastSinCos(double x, double& sinX, double& cosX,
                                     fastmath::SinePath path = fastmath::SinePath::Unknown) {
  if (fastmath::kInlineAgrees) {
    fastmath::SinCosInlineOrLibm(x, sinX, cosX, path);
  } else {
    sinX = std::sin(x);
    cosX = std::cos(x);
  }
}

/// A base raised to several powers: pow's logarithm of it taken once. FastPow(base, y) is
/// FastPow(base.x, y) to the last bit.
struct PowBase {
  double x = 0.0;
  bool inlinePath = false;  ///< the logarithm below is taken (else the libm does it all)
  double hi = 0.0, lo = 0.0;
};

inline PowBase MakePowBase(double x) {
  PowBase base;
  base.x = x;
#if QUOREL_INLINE_EXP_LOG
  const std::uint64_t ix = std::bit_cast<std::uint64_t>(x);
  if (fastmath::kInlineAgrees && fastmath::InlinePowBase(ix)) {
    base.inlinePath = true;
    fastmath::InlinePowLog(ix, base.hi, base.lo);
  }
#endif
  return base;
}

QUOREL_ALWAYS_INLINE double FastPow(const PowBase& base, double y) {
  return base.inlinePath ? fastmath::PowFromLog(base.x, y, base.hi, base.lo) : std::pow(base.x, y);
}
