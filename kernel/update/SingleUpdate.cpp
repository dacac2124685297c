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

#include <cassert>
#include <cfloat>

#include "DeterminantRatio.hpp"
#include "PivotSteps.hpp"
#include "RouteTally.hpp"

namespace sm_kernel {

bool updateSingle(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio, double* y,
                  const VectorSteps& steps, Breakdown* result) {
  assert(call.m == 1 && call.n >= 1);
  const std::uint32_t n = call.n, c = call.Updates_index[0] - 1;
  assert(c < n);
  steps.multiplyColumns(call.Slater_inv, call.Slater_inv_ld, n, call.Updates, y, n);
  const double beta = y[c] + 1.0;
  if (rule.testLast && breaksDown(beta, rule.threshold)) {
    noteRoute(Route::SingleUpdate);
    *result = {1, beta};
    return true;
  }
  if (beta == 0.0 || !steps.allWithin(y, n, DBL_MAX)) {
    noteRoute(Route::SingleUpdateFallBack);
    return false;
  }
  noteRoute(Route::SingleUpdate);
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
