// The vector loops for processors with AVX-512: eight doubles per register.
// This file alone is compiled for AVX-512F (and without FMA); it runs only
// where the registry found AVX-512F (ProcessorFeatures.hpp).
#include <immintrin.h>

#include "VectorBuildTables.hpp"
#include "VectorStepsLoops.hpp"

namespace sm_kernel {
namespace {

struct Avx512Lanes {
  using V = __m512d;
  static constexpr std::uint32_t kWidth = 8;
  static V load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  static V broadcast(double a) { return _mm512_set1_pd(a); }
  static V zero() { return _mm512_setzero_pd(); }
  static V add(V a, V b) { return _mm512_add_pd(a, b); }
  static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V div(V a, V b) { return _mm512_div_pd(a, b); }
  // a where a > b, else b, as maxpd does (its intrinsic in GCC 12 warns of
  // an undefined operand).
  static V max(V a, V b) { return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(a, b, _CMP_GT_OQ), b, a); }
  // The bit operations on doubles need AVX-512DQ; on integers, F alone.
  static V bitAnd(V a, V b) {
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
  }
  static V allOnes() { return _mm512_castsi512_pd(_mm512_set1_epi64(-1)); }
  // All ones where |v| <= limit, which a NaN never is.
  static V withinMask(V v, V limit) {
    const __mmask8 within = _mm512_cmp_pd_mask(magnitude(v), limit, _CMP_LE_OQ);
    return _mm512_castsi512_pd(_mm512_maskz_set1_epi64(within, -1));
  }
  // All ones where a == b.
  static V equalMask(V a, V b) {
    const __mmask8 equal = _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ);
    return _mm512_castsi512_pd(_mm512_maskz_set1_epi64(equal, -1));
  }
  static V rowNumbers() { return _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0); }
  // Halves in registers: through memory, one lane after the other, it took
  // more than the division at n = 8 (perf, SmallSizes n = 8). The halves by
  // the masked extraction: the plain one, and the cast, which GCC 12 builds
  // on it, warn of an undefined operand.
  static double largestOf(V v) {
    const __m256d half = _mm256_max_pd(_mm512_maskz_extractf64x4_pd(0xf, v, 0),
                                       _mm512_maskz_extractf64x4_pd(0xf, v, 1));
    const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(half), _mm256_extractf128_pd(half, 1));
    const double low = _mm_cvtsd_f64(pair), high = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    return high > low ? high : low;
  }
  static bool allSet(V mask) {
    return _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(mask), _mm512_set1_epi64(-1)) == 0xff;
  }
  static V magnitude(V v) {
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7fffffffffffffff)));
  }
  static double sumOf(V v) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
           ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
  }
};

}  // namespace

const VectorSteps kAvx512Steps = loops::stepsFor<Avx512Lanes>();

}  // namespace sm_kernel
