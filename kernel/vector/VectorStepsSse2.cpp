// The vector loops for the x86-64 baseline: two doubles per SSE2 register,
// which every x86-64 processor has.
#include <emmintrin.h>

#include "VectorBuildTables.hpp"
#include "VectorStepsLoops.hpp"

namespace sm_kernel {
namespace {

// Wraps SSE2 intrinsics as static operations on two doubles and passes them as a template argument
// to the shared loops, giving the table kBaselineSteps. Comparisons yield lane masks of all ones
// or zeros, which bitAnd can combine and allSet reduces to one bool. Loads and stores accept
// unaligned pointers.
struct Sse2Lanes {
  using V = __m128d;
  static constexpr std::uint32_t kWidth = 2;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V broadcast(double a) { return _mm_set1_pd(a); }
  static V zero() { return _mm_setzero_pd(); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
  static V allOnes() { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
  // All ones where |v| <= limit, which a NaN never is.
  static V withinMask(V v, V limit) { return _mm_cmple_pd(magnitude(v), limit); }
  static bool allSet(V mask) { return _mm_movemask_pd(mask) == 0x3; }
  // -0.0 has only its sign bit set, so and-not clears the sign: -3.0 gives 3.0, and a NaN stays a
  // NaN.
  static V magnitude(V v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static double sumOf(V v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
  static V div(V a, V b) { return _mm_div_pd(a, b); }
  // Where either operand is a NaN, the lane takes b, so operand order matters.
  static V max(V a, V b) { return _mm_max_pd(a, b); }
  static V equalMask(V a, V b) { return _mm_cmpeq_pd(a, b); }
  // The high lane comes first in the call: lane 0 holds 0.0, lane 1 holds 1.0.
  static V rowNumbers() { return _mm_set_pd(1.0, 0.0); }
  static double largestOf(V v) {
    const double low = _mm_cvtsd_f64(v), high = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    // A NaN in either lane makes the comparison false, which returns low.
    return high > low ? high : low;
  }
};

}  // namespace

const VectorSteps kBaselineSteps = loops::stepsFor<Sse2Lanes>();

}  // namespace sm_kernel
