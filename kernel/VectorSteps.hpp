// The kernel's inner loops over whole vectors, in two builds: one for the
// x86-64 baseline (SSE2) and one for processors with AVX, chosen once at run
// time. Every loop works element by element, each element through the same
// IEEE operations in the same order in either build, so both give the same
// bits; neither uses fused multiply-add, which would round once instead of
// twice.
#pragma once

#include <cstdint>

namespace sm_kernel {

// The most vectors that addScaled adds in one pass.
inline constexpr std::uint32_t kMaxScaled = 4;

struct VectorSteps {
  // addScaled[q - 1], for q = 1 .. kMaxScaled: for i = 0 .. n-1,
  //   y[i] <- (...((y[i] + v[0][i]*a[0]) + v[1][i]*a[1]) ...) + v[q-1][i]*a[q-1],
  // each product rounded before it is added, the sums in this order. No v[t]
  // may overlap y.
  void (*addScaled[kMaxScaled])(double* y, const double* const* v, const double* a,
                                std::uint32_t n);
  // to[i] <- 0.0 + from[i]: a copy with every -0.0 turned into +0.0.
  void (*copyPlusZero)(double* to, const double* from, std::uint32_t n);
  // Returns whether every x[i] is finite (neither infinite nor NaN).
  bool (*allFinite)(const double* x, std::uint32_t n);
};

extern const VectorSteps kBaselineSteps;
extern const VectorSteps kAvxSteps;

// Returns whether the processor has AVX and the operating system saves its
// registers.
bool haveAvx();

// Returns kAvxSteps where haveAvx(), kBaselineSteps elsewhere; decided once.
const VectorSteps& chooseVectorSteps();

}  // namespace sm_kernel
