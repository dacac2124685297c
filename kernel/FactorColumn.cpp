// The factor's column with SSE2, which every x86-64 processor has: two
// lanes, each the plain scalar operation on its own row.
#include "FactorColumn.hpp"

#include <emmintrin.h>

#include <algorithm>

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

// The indicator of row c comes from comparing each lane's row number with
// c, so that every row is the one expression, and the largest magnitude is
// taken of the final values.
double divideFactorColumn(double* v, std::uint32_t n, std::uint32_t c, double beta) {
  const __m128d one = _mm_set1_pd(1.0), b = _mm_set1_pd(beta), two = _mm_set1_pd(2.0);
  const __m128d column = _mm_set1_pd(static_cast<double>(c));
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d row = _mm_set_pd(1.0, 0.0), largest = _mm_setzero_pd();
  std::uint32_t i = 0;
  for (; i + 2 <= n; i += 2, row = _mm_add_pd(row, two)) {
    const __m128d indicator = _mm_and_pd(_mm_cmpeq_pd(row, column), one);
    const __m128d g = _mm_sub_pd(indicator, _mm_div_pd(_mm_mul_pd(one, _mm_loadu_pd(v + i)), b));
    _mm_storeu_pd(v + i, g);
    largest = _mm_max_pd(largest, _mm_andnot_pd(sign, g));  // no NaN: v and beta are finite
  }
  double most = std::max(_mm_cvtsd_f64(largest), _mm_cvtsd_f64(_mm_unpackhi_pd(largest, largest)));
  for (; i < n; i++) {
    v[i] = (i == c ? 1.0 : 0.0) - (1.0 * v[i]) / beta;
    most = std::max(most, __builtin_fabs(v[i]));
  }
  return most;
}

}  // namespace sm_kernel
