// The loops of VectorSteps, written once over a lane type L that holds
// L::kWidth doubles. Included only by the two files that build the loops for
// one instruction set each; each instantiates them with its own lane type, so
// no instantiation is shared between the builds.
//
// L provides: load(const double*), store(double*, V), broadcast(double),
// add(V, V), mul(V, V), zero(), and finiteMask/allOnes/allSet for the finite
// test. Every lane op is the IEEE operation on each element on its own.
#pragma once

#include <cmath>
#include <cstdint>

#include "VectorSteps.hpp"

namespace sm_kernel::loops {

template <class L, std::uint32_t Q>
void addScaled(double* y, const double* const* v, const double* a, std::uint32_t n) {
  typename L::V scale[Q];
  for (std::uint32_t t = 0; t < Q; t++) scale[t] = L::broadcast(a[t]);
  std::uint32_t i = 0;
  for (; i + L::kWidth <= n; i += L::kWidth) {
    typename L::V sum = L::load(y + i);
    for (std::uint32_t t = 0; t < Q; t++) sum = L::add(sum, L::mul(L::load(v[t] + i), scale[t]));
    L::store(y + i, sum);
  }
  for (; i < n; i++) {
    double sum = y[i];
    for (std::uint32_t t = 0; t < Q; t++) sum = sum + v[t][i] * a[t];
    y[i] = sum;
  }
}

template <class L>
void copyPlusZero(double* to, const double* from, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i + L::kWidth <= n; i += L::kWidth) L::store(to + i, L::add(L::zero(), L::load(from + i)));
  for (; i < n; i++) to[i] = 0.0 + from[i];
}

template <class L>
bool allFinite(const double* x, std::uint32_t n) {
  typename L::V finite = L::allOnes();
  std::uint32_t i = 0;
  for (; i + L::kWidth <= n; i += L::kWidth) finite = L::bitAnd(finite, L::finiteMask(L::load(x + i)));
  bool all = L::allSet(finite);
  for (; i < n; i++) all = all && std::isfinite(x[i]);
  return all;
}

template <class L>
constexpr VectorSteps stepsFor() {
  return VectorSteps{{addScaled<L, 1>, addScaled<L, 2>, addScaled<L, 3>, addScaled<L, 4>},
                     copyPlusZero<L>,
                     allFinite<L>};
}

}  // namespace sm_kernel::loops
