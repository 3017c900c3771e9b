#include "models/FastMath.h"

#include <initializer_list>

namespace fastmath {
namespace {

bool Agrees() {
#if QUOREL_INLINE_EXP_LOG
  // A simple congruential walk gives arguments in every table interval of both functions.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;  // [0, 1)
  };
  for (int i = 0; i < 4096; ++i) {
    const double u = next();
    const double x = 1000 * u - 500;                           // exp's main range
    const double small = std::ldexp(u + 0.5, -(i % 50));       // small exponents and arguments
    const double near = 1 + (u - 0.5) * 0.125;                 // log near 1
    const double wide = std::ldexp(0.5 + u, (i % 200) - 100);  // log over many binades
    for (const double e : {x, -small, small}) {
      const std::uint64_t top = (std::bit_cast<std::uint64_t>(e) >> 52) & 0x7ff;
      if (top - 0x3c9 <= 0x3e && InlineExp(e) != std::exp(e)) return false;
    }
    for (const double l : {near, wide, small, 1 + small * 0.06}) {
      const std::uint64_t ix = std::bit_cast<std::uint64_t>(l);
      const double mine = ix - 0x3fee000000000000ULL <= 0x308ffffffffffULL
                              ? (ix == 0x3ff0000000000000ULL ? 0.0 : InlineLogNearOne(l))
                              : InlineLogMain(ix);
      if (mine != std::log(l)) return false;
    }
    // pow through the public function: its own checks keep it on the paths it can take.
    for (const double y : {1.5, 4 * u - 2, 0.316 / (u + 0.01) - 0.0318}) {
      for (const double b : {wide, near, 30 * u}) {
        if (b > 0 && FastPowInline(b, y) != std::pow(b, y)) return false;
      }
    }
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
