#pragma once
// exp and log on four lanes at once (AVX2): each lane is the scalar FastExp or FastLog to the
// last bit, because each takes the very same operations (a vector fused multiply-add rounds each
// lane as the scalar one does). Only the main paths are here: the
// callers ask which lanes are on them (ExpInlineLanes and the like) and compute
// the lanes that are not with the scalar functions (Patch).
#include "models/FastMath.h"

#if QUOREL_INLINE_EXP_LOG && defined(__AVX2__)
#define QUOREL_VECTOR_MATH 1
#include <immintrin.h>
#else
#define QUOREL_VECTOR_MATH 0
#endif

#if QUOREL_VECTOR_MATH
namespace fastmath::vector {

using V4 = __m256d;
using I4 = __m256i;

QUOREL_ALWAYS_INLINE V4 Splat(std::uint64_t bits) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}
QUOREL_ALWAYS_INLINE V4 Splat(double value) {
  return _mm256_set1_pd(value);
}
QUOREL_ALWAYS_INLINE I4 Bits(V4 x) {
  return _mm256_castpd_si256(x);
}
QUOREL_ALWAYS_INLINE V4 FromBits(I4 x) {
  return _mm256_castsi256_pd(x);
}
QUOREL_ALWAYS_INLINE I4 Int64(long long v) {
  return _mm256_set1_epi64x(v);
}

// Table words at four indices, loaded one by one (gather instructions are slow on some
// processors).
QUOREL_ALWAYS_INLINE I4 Lookup(const std::uint64_t* table, I4 index, int offset) {
  alignas(32) std::uint64_t i[4];
  _mm256_store_si256(reinterpret_cast<I4*>(i), index);
  return _mm256_set_epi64x(
      static_cast<long long>(table[i[3] + offset]), static_cast<long long>(table[i[2] + offset]),
      static_cast<long long>(table[i[1] + offset]), static_cast<long long>(table[i[0] + offset]));
}

// The table's words at index and index + 1 of each lane: each lane's pair loaded at once, then
// sorted into the first words and the second words.
struct WordPairs {
  I4 first, second;
};
QUOREL_ALWAYS_INLINE WordPairs LookupPairs(const std::uint64_t* table, I4 index) {
  alignas(32) std::uint64_t i[4];
  _mm256_store_si256(reinterpret_cast<I4*>(i), index);
  const auto pair = [table](std::uint64_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + at));
  };
  const I4 even = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i[0])), pair(i[2]), 1);
  const I4 odd = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i[1])), pair(i[3]), 1);
  return {_mm256_unpacklo_epi64(even, odd), _mm256_unpackhi_epi64(even, odd)};
}

// The lanes (bit j for lane j) whose mask lane is all ones.
QUOREL_ALWAYS_INLINE int Lanes(I4 mask) {
  return _mm256_movemask_pd(FromBits(mask));
}

// lo ≤ v ≤ hi, lane by lane, for 0 ≤ v < 2⁶³.
QUOREL_ALWAYS_INLINE I4 Within(I4 v, long long lo, long long hi) {
  return _mm256_andnot_si256(
      _mm256_or_si256(_mm256_cmpgt_epi64(Int64(lo), v), _mm256_cmpgt_epi64(v, Int64(hi))),
      Int64(-1));
}

/// The lanes of v not in `ok` (bit j for lane j) replaced by scalar(j).
template <class Scalar>
QUOREL_ALWAYS_INLINE V4 Patch(V4 v, int ok, Scalar scalar) {
  if (ok == 0xF) return v;
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, v);
  for (int j = 0; j < 4; ++j) {
    if (!((ok >> j) & 1)) lanes[j] = scalar(j);
  }
  return _mm256_load_pd(lanes);
}

// The signed top twelve bits of each lane (k = (int64) t >> 52), as doubles.
QUOREL_ALWAYS_INLINE V4 TopAsDouble(I4 t) {
  const I4 shifted = _mm256_srai_epi32(t, 20);  // the high word of each lane, shifted
  const I4 highWords =
      _mm256_permutevar8x32_epi32(shifted, _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0));
  return _mm256_cvtepi32_pd(_mm256_castsi256_si128(highWords));
}

/// The lanes where exp takes its inline path (2⁻⁵⁴ ≤ |x| < 512).
QUOREL_ALWAYS_INLINE int ExpInlineLanes(V4 x) {
  const I4 top = _mm256_and_si256(_mm256_srli_epi64(Bits(x), 52), Int64(0x7ff));
  return Lanes(Within(top, 0x3c9, 0x3c9 + 0x3e));
}

/// The scalar ExpKernel (without a tail) in four lanes.
QUOREL_ALWAYS_INLINE V4 ExpKernel4(V4 x) {
  const V4 invLn2N = Splat(kExpHead[0]), negLn2HiN = Splat(kExpHead[1]),
           negLn2LoN = Splat(kExpHead[2]), c2 = Splat(kExpHead[3]), c3 = Splat(kExpHead[4]),
           c4 = Splat(kExpHead[5]), c5 = Splat(kExpHead[6]), shift = Splat(kExpHead[7]);
  const V4 z = _mm256_fmadd_pd(x, invLn2N, shift);
  const I4 ki = Bits(z);
  const V4 kd = _mm256_sub_pd(z, shift);
  V4 r = _mm256_fmadd_pd(kd, negLn2HiN, x);
  r = _mm256_fmadd_pd(kd, negLn2LoN, r);
  const I4 index = _mm256_slli_epi64(_mm256_and_si256(ki, Int64(127)), 1);
  const WordPairs words = LookupPairs(kExpTable, index);
  const V4 tail = FromBits(words.first);
  const V4 scale = FromBits(_mm256_add_epi64(words.second, _mm256_slli_epi64(ki, 45)));
  const V4 r2 = _mm256_mul_pd(r, r);
  const V4 t = _mm256_fmadd_pd(_mm256_fmadd_pd(r, c3, c2), r2, _mm256_add_pd(r, tail));
  const V4 p = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), _mm256_fmadd_pd(r, c5, c4), t);
  return _mm256_fmadd_pd(scale, p, scale);
}

/// The lanes where log takes its main inline path: normal, positive, finite and not within
/// about 1/16 of 1.
QUOREL_ALWAYS_INLINE int LogMainLanes(V4 x) {
  const I4 ix = Bits(x);
  // Near 1 (another polynomial): 0x3fee000000000000 ≤ ix ≤ 0x3ff108ffffffffff; a negative x
  // reads as a negative integer and is left out by the second test.
  const I4 nearOne = _mm256_and_si256(_mm256_cmpgt_epi64(ix, Int64(0x3fedffffffffffffLL)),
                                      _mm256_cmpgt_epi64(Int64(0x3ff1090000000000LL), ix));
  return Lanes(
      _mm256_andnot_si256(nearOne, Within(_mm256_srli_epi64(ix, 48), 0x10, 0x10 + 0x7fdf)));
}

/// The scalar SplitForLog in four lanes.
struct LogSplit4 {
  I4 i;
  V4 kd, z;
};
QUOREL_ALWAYS_INLINE LogSplit4 SplitForLog4(I4 ix, long long offset) {
  const I4 tmp = _mm256_sub_epi64(ix, Int64(offset));
  return {_mm256_and_si256(_mm256_srli_epi64(tmp, 45), Int64(127)), TopAsDouble(tmp),
          FromBits(_mm256_sub_epi64(
              ix, _mm256_and_si256(tmp, Int64(static_cast<long long>(0xfff0000000000000ULL)))))};
}

/// The scalar InlineLogMain in four lanes.
QUOREL_ALWAYS_INLINE V4 LogMain4(V4 x) {
  const V4 ln2Hi = Splat(kLogHead[0]), ln2Lo = Splat(kLogHead[1]);
  const auto a = [](int i) { return Splat(kLogHead[2 + i]); };
  const auto [i, kd, z] = SplitForLog4(Bits(x), 0x3fe6000000000000LL);
  const I4 twice = _mm256_slli_epi64(i, 1);
  const WordPairs words = LookupPairs(kLogTable, twice);
  const V4 invc = FromBits(words.first), logc = FromBits(words.second);
  const V4 w = _mm256_fmadd_pd(kd, ln2Hi, logc);
  const V4 r = _mm256_fmadd_pd(z, invc, Splat(-1.0));
  const V4 q1 = _mm256_fmadd_pd(r, a(2), a(1));
  const V4 hi = _mm256_add_pd(r, w);
  const V4 r2 = _mm256_mul_pd(r, r);
  const V4 lo = _mm256_fmadd_pd(kd, ln2Lo, _mm256_add_pd(_mm256_sub_pd(w, hi), r));
  const V4 r3 = _mm256_mul_pd(r, r2);
  const V4 q2 = _mm256_fmadd_pd(r, a(4), a(3));
  const V4 lo2 = _mm256_fmadd_pd(r2, a(0), lo);
  return _mm256_add_pd(_mm256_fmadd_pd(r3, _mm256_fmadd_pd(q2, r2, q1), lo2), hi);
}

/// FastLog of four numbers at once, each to the scalar function's last bit. The numbers come in
/// as values (straight from registers: four stores read back as one vector would wait for them).
QUOREL_ALWAYS_INLINE void Log4(double a, double b, double c, double d, double out[4]) {
  const V4 x = _mm256_setr_pd(a, b, c, d);
  _mm256_storeu_pd(out, Patch(LogMain4(x), LogMainLanes(x), [&](int j) {
                     const double in[4] = {a, b, c, d};
                     return FastLog(in[j]);
                   }));
}

/// FastExp in four lanes, each to the scalar function's last bit.
QUOREL_ALWAYS_INLINE V4 Exp4(V4 x) {
  return Patch(ExpKernel4(x), ExpInlineLanes(x), [x](int j) {
    alignas(32) double in[4];
    _mm256_store_pd(in, x);
    return FastExp(in[j]);
  });
}

/// FastLog in four lanes, each to the scalar function's last bit.
QUOREL_ALWAYS_INLINE V4 Log4(V4 x) {
  return Patch(LogMain4(x), LogMainLanes(x), [x](int j) {
    alignas(32) double in[4];
    _mm256_store_pd(in, x);
    return FastLog(in[j]);
  });
}

QUOREL_ALWAYS_INLINE V4 Select(V4 mask, V4 ifTrue, V4 ifFalse) {
  return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}
QUOREL_ALWAYS_INLINE V4 Abs(V4 x) {
  return _mm256_andnot_pd(Splat(-0.0), x);
}
QUOREL_ALWAYS_INLINE V4 Fma(V4 a, V4 b, V4 c) {
  return _mm256_fmadd_pd(a, b, c);
}
QUOREL_ALWAYS_INLINE V4 Mul(V4 a, V4 b) {
  return _mm256_mul_pd(a, b);
}
QUOREL_ALWAYS_INLINE V4 Add(V4 a, V4 b) {
  return _mm256_add_pd(a, b);
}
QUOREL_ALWAYS_INLINE V4 Sub(V4 a, V4 b) {
  return _mm256_sub_pd(a, b);
}
QUOREL_ALWAYS_INLINE V4 Neg(V4 a) {
  return _mm256_xor_pd(a, Splat(-0.0));
}
QUOREL_ALWAYS_INLINE V4 Less(V4 a, V4 b) {
  return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}

namespace sincos4 {
using namespace fastmath::sincos;

// The table entries of u = kBig + |a| (its low word is the entry's number).
struct Entry4 {
  V4 sn, ssn, cs, ccs;
};
QUOREL_ALWAYS_INLINE Entry4 TableEntry4(V4 u) {
  const I4 k = _mm256_slli_epi64(_mm256_and_si256(Bits(u), Int64(0xffffffffLL)), 2);
  // Each lane's four words loaded at once, then transposed.
  alignas(32) std::uint64_t i[4];
  _mm256_store_si256(reinterpret_cast<I4*>(i), k);
  const auto row = [](std::uint64_t at) {
    return _mm256_loadu_pd(reinterpret_cast<const double*>(kSinCosTable + at));
  };
  const V4 r0 = row(i[0]), r1 = row(i[1]), r2 = row(i[2]), r3 = row(i[3]);
  const V4 low02 = _mm256_permute2f128_pd(r0, r2, 0x20),
           high02 = _mm256_permute2f128_pd(r0, r2, 0x31);
  const V4 low13 = _mm256_permute2f128_pd(r1, r3, 0x20),
           high13 = _mm256_permute2f128_pd(r1, r3, 0x31);
  return {_mm256_unpacklo_pd(low02, low13), _mm256_unpackhi_pd(low02, low13),
          _mm256_unpacklo_pd(high02, high13), _mm256_unpackhi_pd(high02, high13)};
}

// The scalar Cos, TaylorSin and TableSin in four lanes, sharing the table entry.
QUOREL_ALWAYS_INLINE void SinCos(V4 x, V4 dx, V4& sinX, V4& cosX) {
  const V4 big = Splat(kBig), sn5 = Splat(kSn5), sn3 = Splat(kSn3), cs6 = Splat(kCs6),
           cs4 = Splat(kCs4), cs2 = Splat(kCs2);
  const V4 ax = Abs(x);
  const V4 u = Add(big, ax);
  const Entry4 t = TableEntry4(u);
  const V4 r0 = Sub(ax, Sub(u, big));
  // Cos: dx negated where x < 0.
  {
    const V4 cdx = Select(Less(x, _mm256_setzero_pd()), Neg(dx), dx);
    const V4 r = Add(r0, cdx);
    const V4 rr = Mul(r, r);
    const V4 s = Fma(Mul(r, rr), Fma(rr, sn5, sn3), r);
    const V4 c = Mul(rr, Fma(rr, Fma(rr, cs6, cs4), cs2));
    const V4 cor = Fma(Neg(s), t.sn, Fma(Neg(c), t.cs, Fma(Neg(s), t.ssn, t.ccs)));
    cosX = Add(t.cs, cor);
  }
  // TaylorSin.
  V4 taylor;
  {
    const V4 xx = Mul(x, x);
    const V4 p = Fma(xx, Fma(xx, Fma(xx, Fma(xx, Splat(kS5), Splat(kS4)), Splat(kS3)), Splat(kS2)),
                     Splat(kS1));
    taylor = Add(x, Fma(xx, Fma(x, p, Neg(Mul(dx, Splat(0.5)))), dx));
  }
  // TableSin: dx negated where x ≤ 0.
  V4 fromTable;
  {
    const V4 sdx = _mm256_xor_pd(
        dx, _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LE_OQ), Splat(-0.0)));
    const V4 r = r0;
    const V4 rr = Mul(r, r);
    const V4 s = Add(Fma(Mul(rr, r), Fma(rr, sn5, sn3), sdx), r);
    const V4 c = Fma(sdx, r, Mul(rr, Fma(rr, Fma(rr, cs6, cs4), cs2)));
    const V4 cor = Fma(s, t.cs, Fma(Neg(c), t.sn, Fma(s, t.ccs, t.ssn)));
    const V4 v = Add(cor, t.sn);
    fromTable = _mm256_or_pd(Abs(v), _mm256_and_pd(x, Splat(-0.0)));  // copysign(v, x)
  }
  sinX = Select(Less(Abs(x), Splat(kTaylorLimit)), taylor, fromTable);
}
}  // namespace sincos4

/// sin x and cos x in four lanes, each to the scalar FastSinCos's last bit: every lane's argument
/// is brought to a + da with |a| ≤ 0.86 the way its size asks (as it is, from π/2 − |x|, or less
/// a multiple of π/2), one table sine and cosine of a + da serve all, and the quadrant's signs and
/// swap are applied by masks. Lanes past the inline range take the scalar function.
QUOREL_ALWAYS_INLINE void SinCos4(V4 x, V4& sinX, V4& cosX) {
  using namespace fastmath::sincos;
  const I4 k = _mm256_and_si256(_mm256_srli_epi64(Bits(x), 32), Int64(0x7fffffffLL));
  const V4 tiny = FromBits(_mm256_cmpgt_epi64(Int64(0x3e400000LL), k));
  const V4 small = FromBits(_mm256_cmpgt_epi64(Int64(0x3feb6000LL), k));
  const V4 middle = FromBits(_mm256_cmpgt_epi64(Int64(0x400368fdLL), k));
  const I4 inRangeMask = _mm256_cmpgt_epi64(Int64(0x419921FBLL), k);
  const int inRange = Lanes(inRangeMask);
  // Middle: from π/2 − |x| as a double and its tail.
  const V4 y = Sub(Splat(kHalfPi), Abs(x));
  const V4 aMiddle = Add(y, Splat(kHalfPiTail));
  const V4 daMiddle = Add(Sub(y, aMiddle), Splat(kHalfPiTail));
  // Large: x = n π/2 + a + da, the multiple of π/2 taken off in four parts.
  const V4 toInt = Splat(kToInt);
  const V4 t = Fma(x, Splat(kTwoOverPi), toInt);
  const V4 xn = Sub(t, toInt);
  const V4 nxn = Neg(xn);
  const V4 yl = Fma(nxn, Splat(kMp2), Fma(nxn, Splat(kMp1), x));
  const I4 n = _mm256_and_si256(Bits(t), Int64(3));
  const V4 t2 = Fma(nxn, Splat(kPp3), yl);
  V4 db = Fma(nxn, Splat(kPp3), Sub(yl, t2));
  V4 aLarge = Fma(nxn, Splat(kPp4), t2);
  db = Add(db, Fma(nxn, Splat(kPp4), Sub(t2, aLarge)));
  const V4 flip =
      FromBits(_mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(n, Int64(1)), Int64(2)), 62));
  aLarge = _mm256_xor_pd(aLarge, flip);
  db = _mm256_xor_pd(db, flip);

  // Lanes past the range (worked out alone below) take 0, which keeps their table place inside
  // the table.
  const V4 a =
      _mm256_and_pd(FromBits(inRangeMask), Select(small, x, Select(middle, aMiddle, aLarge)));
  const V4 da = Select(small, _mm256_setzero_pd(), Select(middle, daMiddle, db));
  V4 s, c;
  sincos4::SinCos(a, da, s, c);
  // Large: the cosine negated for n = 2 or 3, sine and cosine swapped for odd n.
  const V4 cLarge =
      _mm256_xor_pd(c, FromBits(_mm256_slli_epi64(_mm256_and_si256(n, Int64(2)), 62)));
  const V4 swap = FromBits(_mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(n, Int64(1))));
  const V4 sinLarge = Select(swap, cLarge, s), cosLarge = Select(swap, s, cLarge);
  // Middle: sin x = ±cos a, cos x = sin a.
  const V4 sinMiddle = _mm256_or_pd(Abs(c), _mm256_and_pd(x, Splat(-0.0)));
  V4 sinV = Select(small, s, Select(middle, sinMiddle, sinLarge));
  V4 cosV = Select(small, c, Select(middle, s, cosLarge));
  sinV = Select(tiny, x, sinV);
  cosV = Select(tiny, Splat(1.0), cosV);
  if (inRange != 0xF) [[unlikely]] {
    alignas(32) double in[4], sn[4], cs[4];
    _mm256_store_pd(in, x);
    _mm256_store_pd(sn, sinV);
    _mm256_store_pd(cs, cosV);
    for (int j = 0; j < 4; ++j) {
      if (!((inRange >> j) & 1)) FastSinCos(in[j], sn[j], cs[j]);
    }
    sinV = _mm256_load_pd(sn);
    cosV = _mm256_load_pd(cs);
  }
  sinX = sinV;
  cosX = cosV;
}

}  // namespace fastmath::vector
#else
namespace fastmath::vector {

/// FastLog of four numbers, one by one (the twin of the four-lane Log4).
inline void Log4(double a, double b, double c, double d, double out[4]) {
  out[0] = FastLog(a);
  out[1] = FastLog(b);
  out[2] = FastLog(c);
  out[3] = FastLog(d);
}

}  // namespace fastmath::vector
#endif
