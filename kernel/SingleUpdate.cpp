// Why this route gives the bits of the general one (and of the dense
// formulation) whenever it is taken:
//  - y[i] = sum over j ascending, from +0.0, of S^-1(i, j) * u[j], the
//    order of stage 1;
//  - an infinity or a NaN in row i of S^-1, whatever u[j] (0 * inf is a
//    NaN), makes y[i] infinite or NaN, and no later term makes it finite
//    again; so when every y[i] is finite, so is every element of S^-1;
//  - with a clean factor and a finite column x, the dense product F x is
//    x[i] + f[i] * x[c] for i != c and 0.0 + f[c] * x[c] in row c, after x
//    is cleared of -0.0 (0.0 + x): ColumnFactors.cpp shows it.
#include "SingleUpdate.hpp"

#include <algorithm>
#include <cfloat>

#include "DeterminantRatio.hpp"
#include "FactorColumn.hpp"
#include "PivotSteps.hpp"

namespace sm_kernel {
namespace {

// Columns of S^-1 that one pass of the product takes: the sums stay in
// registers across them, and the columns are read side by side in as many
// streams as the processor's prefetching follows (with 32 the product took
// twice as long at n = 512).
constexpr std::uint32_t kDepth = 8;

// y = S^-1 u, kDepth columns a pass; every pass after the first carries on
// from the sum so far, which addProducts reads as 0.0 + sum, the sum itself
// (a sum that started at +0.0 is never -0.0 under rounding to nearest).
void multiply(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
              const double* u, double* y, const VectorSteps& steps) {
  const double* columns[kDepth];
  double* const out[1] = {y};
  const double* const sumSoFar[1] = {y};
  for (std::uint32_t j0 = 0; j0 < n; j0 += kDepth) {
    const std::uint32_t depth = std::min(kDepth, n - j0);
    for (std::uint32_t t = 0; t < depth; t++) columns[t] = Slater_inv + (j0 + t) * Slater_inv_ld;
    const double* const scales[1] = {u + j0};
    steps.addProducts[0](out, j0 == 0 ? nullptr : sumSoFar, columns, scales, depth, n);
  }
}

}  // namespace

bool updateSingle(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio, double* y,
                  const VectorSteps& steps, Breakdown* result) {
  const std::uint32_t n = call.n, c = call.Updates_index[0] - 1;
  multiply(call.Slater_inv, call.Slater_inv_ld, n, call.Updates, y, steps);
  const double beta = y[c] + 1.0;
  if (rule.testLast && breaksDown(beta, rule.threshold)) {
    *result = {1, beta};
    return true;
  }
  if (beta == 0.0 || !steps.allWithin(y, n, DBL_MAX)) return false;
  steps.divideFactorColumn(y, n, c, beta);
  if (ratio) {
    RatioProduct product;
    product.multiply(beta);
    *ratio = product.ratio();
  }
  steps.applyColumnFactor(call.Slater_inv, call.Slater_inv_ld, n, y, c, n);
  *result = {0, 0.0};
  return true;
}

}  // namespace sm_kernel
