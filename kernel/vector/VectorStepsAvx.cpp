// The vector loops for processors with AVX: four doubles per register. This
// file alone is compiled for AVX (and without FMA); it runs only where
// the registry found AVX (ProcessorFeatures.hpp).
#include <immintrin.h>

#include "VectorBuildTables.hpp"
#include "VectorStepsLoops.hpp"

namespace sm_kernel {
namespace {

struct AvxLanes {
  using V = __m256d;
  static constexpr std::uint32_t kWidth = 4;
  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V broadcast(double a) { return _mm256_set1_pd(a); }
  static V zero() { return _mm256_setzero_pd(); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V bitAnd(V a, V b) { return _mm256_and_pd(a, b); }
  static V allOnes() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
  // All ones where |v| <= limit, which a NaN never is.
  static V withinMask(V v, V limit) { return _mm256_cmp_pd(magnitude(v), limit, _CMP_LE_OQ); }
  static bool allSet(V mask) { return _mm256_movemask_pd(mask) == 0xf; }
  static V magnitude(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static double sumOf(V v) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  }
  static V div(V a, V b) { return _mm256_div_pd(a, b); }
  static V max(V a, V b) { return _mm256_max_pd(a, b); }
  static V equalMask(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static V rowNumbers() { return _mm256_set_pd(3.0, 2.0, 1.0, 0.0); }
  static double largestOf(V v) {
    const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    const double low = _mm_cvtsd_f64(pair), high = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    return high > low ? high : low;
  }
};

}  // namespace

const VectorSteps kAvxSteps = loops::stepsFor<AvxLanes>();

}  // namespace sm_kernel
