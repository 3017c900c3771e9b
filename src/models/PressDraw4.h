#pragma once
// The subtractive generator's draws taken ahead four lanes at a time (AVX2); its twin is
// press::TakeAheadOneByOne, and a test holds the two to the same values and state.
#include "models/FastMathVector.h"

#if QUOREL_VECTOR_MATH
#include <immintrin.h>

namespace press {

/// TakeAhead on four lanes: the round's next four words converted at once, kept when the first
/// `count` of them are all drawable.
QUOREL_ALWAYS_INLINE bool TakeAhead4(State& s, int count, double out[4]) {
  if (s.inext > 55 - 4) return false;
  const __m128i words =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.ma.data() + s.inext + 1));
  const __m256d values = _mm256_mul_pd(_mm256_cvtepi32_pd(words), _mm256_set1_pd(1e-9));
  // Drawable, lane by lane.
  const int drawable =
      _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(values, _mm256_set1_pd(1e-8), _CMP_GE_OQ),
                                       _mm256_cmp_pd(values, _mm256_set1_pd(1.0), _CMP_LT_OQ)));
  const int needed = (1 << count) - 1;
  if ((drawable & needed) != needed) return false;
  _mm256_storeu_pd(out, values);
  s.inext += count;
  return true;
}

}  // namespace press
#endif
