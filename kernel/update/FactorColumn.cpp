// The test of a factor's column with SSE2, which every x86-64 processor has:
// two lanes, each the plain comparison on its own row.
#include "FactorColumn.hpp"

#include <emmintrin.h>

namespace sm_kernel {

bool allFinite(const double* v, std::uint32_t n) {
  const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  const __m128d largest = _mm_set1_pd(__DBL_MAX__);
  __m128d within = _mm_castsi128_pd(_mm_set1_epi64x(-1));
  std::uint32_t i = 0;
  for (; i + 2 <= n; i += 2)  // a NaN is never within
    within = _mm_and_pd(within, _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(v + i), magnitudeBits), largest));
  bool all = _mm_movemask_pd(within) == 0x3;
  for (; i < n; i++) all = all && __builtin_fabs(v[i]) <= __DBL_MAX__;
  return all;
}

}  // namespace sm_kernel
