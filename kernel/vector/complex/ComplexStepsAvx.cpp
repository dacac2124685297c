// The complex loops for processors with AVX: four doubles a register. This
// file alone is compiled for AVX (without FMA); it runs only where
// chooseComplexSteps found AVX.
#include <immintrin.h>

#include "ComplexStepsLoops.hpp"

namespace sm_kernel {
namespace {

struct AvxLanes {
  using V = __m256d;
  static constexpr std::uint32_t kWidth = 4, kRowVectors = 1, kColumns = 4;
  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  // The first `count` doubles (fewer than 4); nothing past them is touched.
  static __m256i firstLanes(std::uint32_t count) {
    static constexpr long long kLanes[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 4 - count));
  }
  static V loadPart(const double* p, std::uint32_t count) {
    return _mm256_maskload_pd(p, firstLanes(count));
  }
  static void storePart(double* p, V v, std::uint32_t count) {
    _mm256_maskstore_pd(p, firstLanes(count), v);
  }
  static V broadcast(double a) { return _mm256_set1_pd(a); }
  static V zero() { return _mm256_setzero_pd(); }
  static V pairs(double a, double b) { return _mm256_setr_pd(a, b, a, b); }
  // p holds four complex values, interleaved: the halves regrouped so that
  // the in-lane unpacks give rows 0 .. 3 in order.
  static void split(const double* p, V& re, V& im) {
    const V a = load(p), b = load(p + 4);
    const V low = _mm256_permute2f128_pd(a, b, 0x20), high = _mm256_permute2f128_pd(a, b, 0x31);
    re = _mm256_unpacklo_pd(low, high);
    im = _mm256_unpackhi_pd(low, high);
  }
  static void join(double* p, V re, V im) {
    const V low = _mm256_unpacklo_pd(re, im), high = _mm256_unpackhi_pd(re, im);
    store(p, _mm256_permute2f128_pd(low, high, 0x20));
    store(p + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }
  static V swapPairs(V v) { return _mm256_permute_pd(v, 0x5); }
  static V realTwice(V v) { return _mm256_movedup_pd(v); }
  static V imagTwice(V v) { return _mm256_permute_pd(v, 0xf); }
};

}  // namespace

const ComplexSteps kComplexAvxSteps = complex_loops::stepsFor<AvxLanes>();

}  // namespace sm_kernel
