#include "models/FastMath.h"

#include <initializer_list>

namespace fastmath {
namespace {

bool Agrees() {
#if QUOREL_INLINE_EXP_LOG
  // Every table interval of each function, in several binades, with pseudo-random low bits,
  // through the same dispatch as FastExp, FastLog and FastPow.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  const auto unit = [&] { return static_cast<double>(next() >> 11) * 0x1p-53; };  // [0, 1)
  const auto inInterval = [&](std::uint64_t offset, std::uint64_t i, std::int64_t binade) {
    const std::uint64_t low = next() >> 19;  // 45 bits below the interval index
    return std::bit_cast<double>(offset + (i << 45) + low +
                                 (static_cast<std::uint64_t>(binade) << 52));
  };
  for (std::uint64_t i = 0; i < 128; ++i) {
    for (const int m : {-6, -1, 0, 3, 40}) {
      // x = (128 m + i + f) ln2 / 128: exp's interval i.
      const double x = (128.0 * m + static_cast<double>(i) + unit() - 0.5) * 0.0054152123481245725;
      if (ExpInlineOrLibm(x) != std::exp(x)) return false;
    }
    for (const std::int64_t binade : {-40, -1, 0, 1, 30}) {
      const double x = inInterval(0x3fe6000000000000ULL, i, binade);
      if (LogInlineOrLibm(x) != std::log(x)) return false;
    }
    for (const std::int64_t binade : {-3, 0, 4}) {
      const double x = inInterval(0x3fe6955500000000ULL, i, binade);
      for (const double y : {1.5, 4 * unit() - 2}) {
        if (PowInlineOrLibm(x, y) != std::pow(x, y)) return false;
      }
    }
    // log's polynomial near 1, and small arguments of exp.
    for (int k = 0; k < 2; ++k) {
      const double x = 1 + (unit() - 0.5) * 0.12;
      if (LogInlineOrLibm(x) != std::log(x)) return false;
    }
    // sin and cos: each table entry directly and through π/2 − |x|, and reduced arguments of
    // every quadrant up to a few hundred radians.
    if (i < 110) {
      for (const double sign : {1.0, -1.0}) {
        const double near = sign * (static_cast<double>(i) + unit() - 0.5) / 128;
        const double far = sign * (1.5707963267948966 - near);
        const double turned = sign * (static_cast<double>(i) * 3.7 + unit());
        for (const double x : {near, far, turned}) {
          double s, c;
          SinCosInlineOrLibm(x, s, c);
          if (s != std::sin(x) || c != std::cos(x)) return false;
        }
      }
    }
    const double small = std::ldexp(unit() + 0.5, -static_cast<int>(i % 50));
    if (ExpInlineOrLibm(small) != std::exp(small) || ExpInlineOrLibm(-small) != std::exp(-small))
      return false;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace

const bool kInlineAgrees = Agrees();

}  // namespace fastmath

#if QUOREL_INLINE_EXP_LOG
#include <cstdio>
#include <cstdlib>

// Runs before any other initialisation, and is itself compiled for any x86-64 processor, so that
// a processor without AVX2 and FMA gets a sentence instead of an illegal-instruction crash.
__attribute__((constructor(101), target("no-avx"))) static void RequireAvx2AndFma() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    std::fputs(
        "This build of Quorel needs a processor with AVX2 and FMA (x86-64-v3); build it with "
        "-DQUOREL_X86_64_V3=OFF for this one.\n",
        stderr);
    std::_Exit(EXIT_FAILURE);
  }
}
#endif
