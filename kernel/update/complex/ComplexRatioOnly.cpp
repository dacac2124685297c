// The determinant ratio of a complex update from the components of its y
// vectors at the updated columns.
#include "ComplexRatioOnly.hpp"

#include <algorithm>
#include <utility>

#include "ComplexArithmetic.hpp"
#include "ComplexDeterminantRatio.hpp"

namespace sm_kernel {
namespace {

// Component q of update k's vector, y_k[c_q], both 0-based; row k of an
// m x m row-major matrix of interleaved values.
struct ComponentMatrix {
  Complex* values;
  std::uint32_t m;

  Complex& at(std::uint32_t k, std::uint32_t q) const { return values[std::size_t{k} * m + q]; }
};

// Up to this many updates share one pass over a row of S^-1: each keeps its
// own two sums, so the sums run side by side instead of one after the other.
constexpr std::uint32_t kSumsTogether = 4;

// Y.at(k0 + r, q) for r < K: the two sums of stage 1 over j ascending, from
// +0 + 0i, of S^-1(c, j) times u_{k0+r}[j].re and times u_{k0+r}[j].im,
// joined; `row` is S^-1(c, 0), its values 2 * ld doubles apart.
template <std::uint32_t K>
void sumRow(const double* row, std::size_t ld, std::uint32_t n, const ComplexRatioCall& call,
            std::uint32_t k0, std::uint32_t q, const ComponentMatrix& Y) {
  Complex byRe[K], byIm[K];
  const double* u[K];
  for (std::uint32_t r = 0; r < K; r++) {
    byRe[r] = byIm[r] = {0.0, 0.0};
    u[r] = call.Updates + 2 * (k0 + r) * call.Updates_ld;
  }
  for (std::uint32_t j = 0; j < n; j++) {
    const Complex s{row[2 * j * ld], row[2 * j * ld + 1]};
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < K; r++) {
      byRe[r] = sum(byRe[r], timesReal(s, u[r][2 * j]));
      byIm[r] = sum(byIm[r], timesReal(s, u[r][2 * j + 1]));
    }
  }
  for (std::uint32_t r = 0; r < K; r++) Y.at(k0 + r, q) = joinedSums(byRe[r], byIm[r]);
}

using SumRow = void (*)(const double*, std::size_t, std::uint32_t, const ComplexRatioCall&,
                        std::uint32_t, std::uint32_t, const ComponentMatrix&);
constexpr SumRow kSumRow[kSumsTogether] = {sumRow<1>, sumRow<2>, sumRow<3>, sumRow<4>};

// y_{0,k}[c_q] for every k and q, in stage 1's order. Columns that several
// updates share are summed once.
void gatherInitialComponents(const ComplexRatioCall& call, const ComponentMatrix& Y) {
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
      kSumRow[count - 1](call.Slater_inv + 2 * std::size_t{row}, call.Slater_inv_ld, call.n,
                         call, k0, q, Y);
    }
  }
}

// The denominator of update k (1-based) at the level its component has
// reached: (y_k[c_k].re + 1) + y_k[c_k].im i, as complexDenominatorOf.
Complex denominatorOf(std::uint32_t k, const ComponentMatrix& Y) {
  const Complex v = Y.at(k - 1, k - 1);
  return {v.re + 1.0, v.im};
}

// The pivot search of step l over positions l .. m of p: the first largest
// magnitude of a denominator, from +0 with a strict "greater than";
// position l if none is greater than zero.
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const std::uint32_t* p,
                          const ComponentMatrix& Y) {
  double largest = 0.0;
  std::uint32_t lbar = l;
  for (std::uint32_t j = l; j <= m; j++) {
    const double size = magnitude(denominatorOf(p[j], Y));
    if (size > largest) {
      largest = size;
      lbar = j;
    }
  }
  return lbar;
}

// Carries the components of the updates after position l one level on, at
// the columns of those updates (the only ones later steps read):
// y_{l,k} = y_{l-1,k} - alpha * y_{l-1,chosen}, alpha = y_{l-1,k}[c_chosen] / beta.
void carryComponents(std::uint32_t l, std::uint32_t m, const std::uint32_t* p, Complex beta,
                     const ComponentMatrix& Y) {
  const Divisor divisor = divisorOf(beta);
  const std::uint32_t chosen = p[l] - 1;
  for (std::uint32_t k = l + 1; k <= m; k++) {
    const std::uint32_t other = p[k] - 1;
    const Complex alpha = quotient(Y.at(other, chosen), divisor);
    for (std::uint32_t q = l + 1; q <= m; q++) {
      Complex& y = Y.at(other, p[q] - 1);
      y = difference(y, product(alpha, Y.at(chosen, p[q] - 1)));
    }
  }
}

}  // namespace

std::size_t complexRatioScratchValues(std::uint32_t m) {
  // m + 1 positions of 32 bits take at most m / 2 + 1 doubles.
  return 2 * std::size_t{m} * m + std::size_t{m} / 2 + 1;
}

ComplexBreakdown complexRatioOnly(const ComplexRatioCall& call, double threshold,
                                  SM_ComplexDeterminantRatio* ratio, double* scratch) {
  const std::uint32_t m = call.m;
  ComplexRatioProduct product;
  if (m == 0) {
    if (ratio) *ratio = product.ratio();
    return {0, {0.0, 0.0}};
  }
  const ComponentMatrix Y{reinterpret_cast<Complex*>(scratch), m};
  std::uint32_t* p = reinterpret_cast<std::uint32_t*>(scratch + 2 * std::size_t{m} * m);
  for (std::uint32_t i = 0; i <= m; i++) p[i] = i;
  gatherInitialComponents(call, Y);
  for (std::uint32_t l = 1; l <= m; l++) {
    if (l < m) std::swap(p[l], p[choosePivot(l, m, p, Y)]);
    const Complex beta = denominatorOf(p[l], Y);
    if (breaksDown(beta, threshold)) return {p[l], beta};
    product.multiply(beta);
    if (l < m) carryComponents(l, m, p, beta, Y);
  }
  if (ratio) *ratio = product.ratio();
  return {0, {0.0, 0.0}};
}

}  // namespace sm_kernel
