// The complex loops for processors with AVX-512: eight doubles a register,
// two registers a block of rows. This file alone is compiled for AVX-512F
// (without FMA); it runs only where chooseComplexSteps found AVX-512F.
#include <immintrin.h>

#include "ComplexStepsLoops.hpp"

namespace sm_kernel {
namespace {

struct Avx512Lanes {
  using V = __m512d;
  static constexpr std::uint32_t kWidth = 8, kRowVectors = 2, kColumns = 4;
  static V load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  // The first `count` doubles (fewer than 8); nothing past them is touched.
  static V loadPart(const double* p, std::uint32_t count) {
    return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << count) - 1), p);
  }
  static void storePart(double* p, V v, std::uint32_t count) {
    _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << count) - 1), v);
  }
  static V broadcast(double a) { return _mm512_set1_pd(a); }
  static V zero() { return _mm512_setzero_pd(); }
  static V pairs(double a, double b) { return _mm512_setr_pd(a, b, a, b, a, b, a, b); }
  // p holds eight complex values, interleaved.
  static void split(const double* p, V& re, V& im) {
    const V a = load(p), b = load(p + 8);
    re = _mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b);
    im = _mm512_permutex2var_pd(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b);
  }
  static void join(double* p, V re, V im) {
    store(p, _mm512_permutex2var_pd(re, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), im));
    store(p + 8, _mm512_permutex2var_pd(re, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), im));
  }
  // The masked forms with every lane taken: the plain ones start from an
  // undefined register, which GCC 12 takes for an uninitialized variable.
  static V swapPairs(V v) { return _mm512_mask_permute_pd(v, 0xff, v, 0x55); }
  static V realTwice(V v) { return _mm512_mask_movedup_pd(v, 0xff, v); }
  static V imagTwice(V v) { return _mm512_mask_permute_pd(v, 0xff, v, 0xff); }
};

}  // namespace

const ComplexSteps kComplexAvx512Steps = complex_loops::stepsFor<Avx512Lanes>();

}  // namespace sm_kernel
