// The complex loops for the x86-64 baseline: two doubles a register (SSE2),
// which every x86-64 processor has.
#include <emmintrin.h>

#include "ComplexStepsLoops.hpp"

namespace sm_kernel {
namespace {

struct Sse2Lanes {
  using V = __m128d;
  static constexpr std::uint32_t kWidth = 2, kRowVectors = 1, kColumns = 4;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, V v) { _mm_storeu_pd(p, v); }
  // A register holds one complex value: never part filled.
  static V loadPart(const double* p, std::uint32_t) { return load(p); }
  static void storePart(double* p, V v, std::uint32_t) { store(p, v); }
  static V broadcast(double a) { return _mm_set1_pd(a); }
  static V zero() { return _mm_setzero_pd(); }
  static V pairs(double a, double b) { return _mm_setr_pd(a, b); }
  // p holds two complex values, interleaved.
  static void split(const double* p, V& re, V& im) {
    const V a = load(p), b = load(p + 2);
    re = _mm_unpacklo_pd(a, b);
    im = _mm_unpackhi_pd(a, b);
  }
  static void join(double* p, V re, V im) {
    store(p, _mm_unpacklo_pd(re, im));
    store(p + 2, _mm_unpackhi_pd(re, im));
  }
  static V swapPairs(V v) { return _mm_shuffle_pd(v, v, 1); }
  static V realTwice(V v) { return _mm_unpacklo_pd(v, v); }
  static V imagTwice(V v) { return _mm_unpackhi_pd(v, v); }
};

}  // namespace

const ComplexSteps kComplexBaselineSteps = complex_loops::stepsFor<Sse2Lanes>();

}  // namespace sm_kernel
