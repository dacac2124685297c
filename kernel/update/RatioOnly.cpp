// The determinant ratio of an update from the components of its y vectors
// at the updated columns.
#include "RatioOnly.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "DeterminantRatio.hpp"
#include "PivotSteps.hpp"

namespace sm_kernel {
namespace {

// Component q of update k's vector, y_k[c_q], both 0-based; row k of an
// m x m row-major matrix.
struct ComponentMatrix {
  double* values;
  std::uint32_t m;

  double& at(std::uint32_t k, std::uint32_t q) const { return values[std::size_t{k} * m + q]; }
};

// Up to this many updates share one pass over a row of S^-1: each keeps its
// own sum, so the sums run side by side instead of one after the other.
constexpr std::uint32_t kSumsTogether = 8;

// Y.at(k0 + r, q) = sum over j ascending, from +0.0, of row[j * ld] *
// u_{k0+r}[j] for r < K: K sums in registers while j runs.
template <std::uint32_t K>
void sumRow(const double* row, std::size_t ld, std::uint32_t n, const RatioCall& call,
            std::uint32_t k0, std::uint32_t q, const ComponentMatrix& Y) {
  double sum[K];
  const double* u[K];
  for (std::uint32_t r = 0; r < K; r++) {
    sum[r] = 0.0;
    u[r] = call.Updates + (k0 + r) * call.Updates_ld;
  }
  for (std::uint32_t j = 0; j < n; j++) {
    const double s = row[j * ld];
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < K; r++) sum[r] = sum[r] + s * u[r][j];
  }
  for (std::uint32_t r = 0; r < K; r++) Y.at(k0 + r, q) = sum[r];
}

using SumRow = void (*)(const double*, std::size_t, std::uint32_t, const RatioCall&,
                        std::uint32_t, std::uint32_t, const ComponentMatrix&);
constexpr SumRow kSumRow[kSumsTogether] = {sumRow<1>, sumRow<2>, sumRow<3>, sumRow<4>,
                                           sumRow<5>, sumRow<6>, sumRow<7>, sumRow<8>};

// y_{0,k}[c_q] = sum over j ascending, from +0.0, of S^-1(c_q, j) * u_k[j],
// stage 1's order, for every k and q. Columns that several updates share
// are summed once.
void gatherInitialComponents(const RatioCall& call, const ComponentMatrix& Y) {
  const std::uint32_t m = call.m;
  for (std::uint32_t q = 0; q < m; q++) {
    const std::uint32_t row = call.Updates_index[q] - 1;
    const std::uint32_t* earlier = std::find(call.Updates_index, call.Updates_index + q, row + 1);
    if (earlier != call.Updates_index + q) {
      const std::uint32_t same = static_cast<std::uint32_t>(earlier - call.Updates_index);
      for (std::uint32_t k = 0; k < m; k++) Y.at(k, q) = Y.at(k, same);
      continue;
    }
    for (std::uint32_t k0 = 0; k0 < m; k0 += kSumsTogether) {
      const std::uint32_t count = std::min(kSumsTogether, m - k0);
      kSumRow[count - 1](call.Slater_inv + row, call.Slater_inv_ld, call.n, call, k0, q, Y);
    }
  }
}

// The pivot search of step l over positions l .. m of p (1-based updates):
// the first largest |y_{p[j]}[c_{p[j]}] + 1|, from +0.0 with a strict
// "greater than"; position l if none is greater than zero.
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const std::uint32_t* p,
                          const ComponentMatrix& Y) {
  double largest = 0.0;
  std::uint32_t lbar = l;
  for (std::uint32_t j = l; j <= m; j++) {
    const double magnitude = std::fabs(Y.at(p[j] - 1, p[j] - 1) + 1.0);
    if (magnitude > largest) {
      largest = magnitude;
      lbar = j;
    }
  }
  return lbar;
}

// Carries the components of the updates after position l one level on, at
// the columns of those updates (the only ones later steps read):
// y_{l,k} = y_{l-1,k} - alpha * y_{l-1,chosen}, alpha = y_{l-1,k}[c_chosen] / beta.
void carryComponents(std::uint32_t l, std::uint32_t m, const std::uint32_t* p, double beta,
                     const ComponentMatrix& Y) {
  const std::uint32_t chosen = p[l] - 1;
  for (std::uint32_t k = l + 1; k <= m; k++) {
    const std::uint32_t other = p[k] - 1;
    const double alpha = Y.at(other, chosen) / beta;
    for (std::uint32_t q = l + 1; q <= m; q++)
      Y.at(other, p[q] - 1) = Y.at(other, p[q] - 1) - alpha * Y.at(chosen, p[q] - 1);
  }
}

}  // namespace

std::size_t ratioScratchValues(std::uint32_t m) {
  // m + 1 positions of 32 bits take at most m / 2 + 1 doubles.
  return std::size_t{m} * m + std::size_t{m} / 2 + 1;
}

Breakdown ratioOnly(const RatioCall& call, double threshold, SM_DeterminantRatio* ratio,
                    double* scratch) {
  const std::uint32_t m = call.m;
  RatioProduct product;
  if (m == 0) {
    if (ratio) *ratio = product.ratio();
    return {0, 0.0};
  }
  const ComponentMatrix Y{scratch, m};
  std::uint32_t* p = reinterpret_cast<std::uint32_t*>(scratch + std::size_t{m} * m);
  for (std::uint32_t i = 0; i <= m; i++) p[i] = i;
  gatherInitialComponents(call, Y);
  for (std::uint32_t l = 1; l <= m; l++) {
    if (l < m) std::swap(p[l], p[choosePivot(l, m, p, Y)]);
    const double beta = Y.at(p[l] - 1, p[l] - 1) + 1.0;
    if (breaksDown(beta, threshold)) return {p[l], beta};
    product.multiply(beta);
    if (l < m) carryComponents(l, m, p, beta, Y);
  }
  if (ratio) *ratio = product.ratio();
  return {0, 0.0};
}

}  // namespace sm_kernel
