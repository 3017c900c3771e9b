#include "models/FastMath.h"
#include "models/FastMathVector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Both results of FastSinCos, bit for bit (the sign of a zero included) against the libm's,
// whichever way the sine is told it most likely goes: the hint may be wrong, never the result.
bool SinCosDiffers(double x) {
  const double ls = std::sin(x), lc = std::cos(x);
  for (auto path :
       {fastmath::SinePath::Unknown, fastmath::SinePath::Taylor, fastmath::SinePath::Table}) {
    double s, c;
    FastSinCos(x, s, c, path);
    if (std::isnan(ls) ? !std::isnan(s) || !std::isnan(c)
                       : std::bit_cast<std::uint64_t>(s) != std::bit_cast<std::uint64_t>(ls) ||
                             std::bit_cast<std::uint64_t>(c) != std::bit_cast<std::uint64_t>(lc)) {
      return true;
    }
  }
  return false;
}

// The inline functions must be the libm's to the last bit wherever they are used, or a run's
// results would change; the start-up check samples a few thousand arguments, this many more.
TEST(FastMath, ReturnsTheLibmsBitsEverywhere) {
#if QUOREL_INLINE_EXP_LOG
  ASSERT_TRUE(fastmath::kInlineAgrees) << "the inline functions differ from this libm";
#endif
  std::mt19937_64 generator(20261212);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long mismatches = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    const double u = unit(generator);
    const double exps[] = {1400 * u - 700, 20 * u - 10, std::ldexp(u, -(i % 60)), -u};
    for (double x : exps) mismatches += FastExp(x) != std::exp(x);
    // The tracking loop takes logarithms of uniform numbers, energies, cross sections and
    // angles; near 1 the polynomial path, and any binade.
    const double logs[] = {u, 1 + (u - 0.5) * 0.2, std::ldexp(0.5 + u, (i % 400) - 200), 30 * u};
    for (double x : logs) mismatches += FastLog(x) != std::log(x);
    // Powers as the ionisation cross sections take them.
    const double base = std::ldexp(0.5 + u, (i % 100) - 50), power = 6 * unit(generator) - 3;
    for (double y : {1.5, power, 0.316 / (u + 0.01) - 0.0318 - 0.1135 / ((u + 0.1) * (u + 0.1))}) {
      mismatches += FastPow(base, y) != std::pow(base, y);
      mismatches += FastPow(30 * u, y) != std::pow(30 * u, y);
      mismatches += FastPow(MakePowBase(base), y) != std::pow(base, y);
    }
    // Deflection and azimuth angles, every binade below them, and reduced arguments.
    const double angles[] = {3.141592654 * u, 6.283185308 * u, std::ldexp(u, -(i % 64)),
                             (u - 0.5) * 2000, (u - 0.5) * 2.2e8};
    for (double x : angles) mismatches += SinCosDiffers(x);
  }
  // The borders of sincos's ranges (2⁻²⁷, the sine's 0.126, 0.855469, 2.426265, 105414350) and
  // their neighbours, both signs, and what is not a number.
  for (double border : {0x1p-27, 0.126, 0x1.b6p-1, 0x1.368fdp1, 0x1.921fbp26, 0.0}) {
    double x = std::nextafter(border, 0.0);
    for (int i = 0; i < 3; ++i, x = std::nextafter(x, 1e300)) {
      mismatches += SinCosDiffers(x) + SinCosDiffers(-x);
    }
  }
  mismatches += SinCosDiffers(std::numeric_limits<double>::infinity());
  mismatches += SinCosDiffers(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(mismatches, 0);
}

#if QUOREL_VECTOR_MATH
// Four lanes at a time, with the lanes off the inline paths done by the scalar functions: each
// lane must be the scalar result.
TEST(FastMath, VectorLanesAreTheScalarFunctions) {
  using namespace fastmath::vector;
  ASSERT_TRUE(fastmath::kInlineAgrees);
  std::mt19937_64 generator(4);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  long mismatches = 0;
  alignas(32) double x[4], got[4];
  for (int i = 0; i < 300'000; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double u = unit(generator);
      switch ((i + j) % 5) {
        case 0:
          x[j] = 1400 * u - 700;
          break;
        case 1:
          x[j] = 1 + (u - 0.5) * 0.2;
          break;  // log's polynomial near 1
        case 2:
          x[j] = std::ldexp(0.5 + u, (i % 400) - 200);
          break;
        case 3:
          x[j] = 30 * u;
          break;
        default:
          x[j] = i % 97 == 0 ? (j % 2 ? -inf : 0.0) : std::ldexp(u, -(i % 60));
          break;
      }
    }
    const V4 vx = _mm256_load_pd(x);
    const auto compare = [&](V4 v, auto scalar) {
      _mm256_store_pd(got, v);
      for (int j = 0; j < 4; ++j) {
        const double want = scalar(j);
        mismatches += std::bit_cast<std::uint64_t>(got[j]) != std::bit_cast<std::uint64_t>(want) &&
                      !(std::isnan(got[j]) && std::isnan(want));
      }
    };
    compare(Patch(ExpKernel4(vx), ExpInlineLanes(vx), [&](int j) { return FastExp(x[j]); }),
            [&](int j) { return std::exp(x[j]); });
    compare(Patch(LogMain4(vx), LogMainLanes(vx), [&](int j) { return FastLog(x[j]); }),
            [&](int j) { return std::log(x[j]); });
    double logs[4];
    Log4(x[0], x[1], x[2], x[3], logs);
    compare(_mm256_loadu_pd(logs), [&](int j) { return std::log(x[j]); });
  }
  EXPECT_EQ(mismatches, 0);
}
#endif

TEST(FastMath, SpecialArgumentsAreTheLibms) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0,    -0.0, 1.0,   -1.0, inf,  -inf,    1e-310, 1e-320, 700.0, 710,
                          -745.1, -800, 1e-20, 512,  -512, 0x1p-54, 1e300,  2.0,    0.5,   1e-300};
  for (double x : cases) {
    const double e = FastExp(x), l = FastLog(x);
    EXPECT_TRUE(e == std::exp(x) || (std::isnan(e) && std::isnan(std::exp(x)))) << x;
    EXPECT_TRUE(l == std::log(x) || (std::isnan(l) && std::isnan(std::log(x)))) << x;
    for (double y : {0.5, -2.0, 1e-30, 1e30, 0.0, inf, 3.0}) {
      const double p = FastPow(x, y), q = std::pow(x, y);
      EXPECT_TRUE(p == q || (std::isnan(p) && std::isnan(q))) << x << "^" << y;
    }
  }
  for (double x : {0.0, -0.0, 1e-320, -1e-300, 0x1p-27, 0.126, -0.126, 0.855469, 2.426265,
                   -2.426265, 1.5707963267948966, 3.141592653589793, 105414350.0, 105414349.9,
                   -1e300, inf, -inf, std::nan("")}) {
    EXPECT_FALSE(SinCosDiffers(x)) << x;
  }
  EXPECT_TRUE(std::isnan(FastExp(std::nan(""))));
  EXPECT_TRUE(std::isnan(FastLog(std::nan(""))));
}

}  // namespace
