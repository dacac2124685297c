// The factor's column with SSE2, which every x86-64 processor has: two
// lanes, each the plain scalar operation on its own row.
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

// Row c, with its 1.0, comes after the others, from the value kept.
void divideFactorColumn(double* v, std::uint32_t n, std::uint32_t c, double beta) {
  const double atColumn = v[c];
  const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(), b = _mm_set1_pd(beta);
  std::uint32_t i = 0;
  for (; i + 2 <= n; i += 2)
    _mm_storeu_pd(v + i, _mm_sub_pd(zero, _mm_div_pd(_mm_mul_pd(one, _mm_loadu_pd(v + i)), b)));
  for (; i < n; i++) v[i] = 0.0 - (1.0 * v[i]) / beta;
  v[c] = 1.0 - (1.0 * atColumn) / beta;
}

}  // namespace sm_kernel
