// Several updates on a small matrix: stage 1 in one product, stage 3 in m
// rank-one passes.
//
// Why the passes give the bits of the dense product. ColumnFactors.cpp shows
// that a factor with finite values g, on a column x whose elements are all
// finite, gives x[i] + g[i] * x[c] in every row i != c and 0.0 + g[c] * x[c]
// in row c, once x is cleared of -0.0 (0.0 + x, which alters no dense
// result). applyColumnFactor computes (0.0 + x[i]) + g[i] * s with s = x[c]:
// on the first pass that is the clearing and the factor at once; on later
// ones every x[i] is a sum that started at +0.0, never -0.0, so 0.0 + x[i] is
// x[i] itself. So the passes are exact as long as every column stays finite
// before every factor. A factor makes no element larger than (1 + max |g|)
// times the largest before it, give or take two roundings, so a matrix
// within (DBL_MAX / 4) / prod(1 + max |g_t|) stays finite through all m of
// them: the bound the blocked carry takes for one column, here for S^-1 as a
// whole. It is checked on S^-1 itself: finite y vectors do prove S^-1 finite
// (an infinity or NaN in a row of S^-1 makes that row of every y_{0,k} one),
// but not small, since a column that no update reads may be near DBL_MAX.
// Stage 1 measures S^-1 by the sum of its magnitudes, which is at least the
// largest (with two updates as the product reads it, with more in one
// stream after it); only where that sum is past the bound are the elements
// compared with it one by one.
//
// With few factors (kFactorsColumnByColumn, RoutePlan.hpp) the passes take
// four columns at a time through all of them while the columns stay in the
// first-level cache; with more, each factor's row c waits on the factor
// before, and one factor at a time over many columns, which waits on
// nothing, is faster.
//
// Stage 1 is computeInitialVectors' sum, term by term in ascending j from
// +0.0, with all n columns in one call of the product for every block of up
// to kMaxBlock updates (multiplyWholeInverse): at these orders S^-1 stays in
// cache while each block reads it.
#include "SmallOrder.hpp"

#include <algorithm>
#include <cassert>
#include <cfloat>

#include "InitialVectors.hpp"
#include "RouteTally.hpp"

namespace sm_kernel {
namespace {

static_assert(kSmallOrderLargestOrder <= kWholeLargestOrder,
              "stage 1 takes every column of a small order at once");

// With one factor at a time: the values of S^-1 that go through all the
// factors together, a group of whole columns: 16 KiB, which stay in the
// first-level cache beside the factors while each of them passes over the
// group.
constexpr std::uint32_t kGroupValues = 2048;

bool inverseWithin(const UpdateCall& call, double bound, const VectorSteps& steps) {
  for (std::uint32_t j = 0; j < call.n; j++)
    if (!steps.allWithin(call.Slater_inv + j * call.Slater_inv_ld, call.n, bound)) return false;
  return true;
}

// The sum of the magnitudes of S^-1, in one stream where its columns lie
// side by side.
double magnitudeOfInverse(const UpdateCall& call, const VectorSteps& steps) {
  if (call.Slater_inv_ld == call.n) return steps.magnitudeSum(call.Slater_inv, call.n * call.n);
  double sum = 0.0;
  for (std::uint32_t j = 0; j < call.n; j++)
    sum = sum + steps.magnitudeSum(call.Slater_inv + j * call.Slater_inv_ld, call.n);
  return sum;
}

void applyPasses(const UpdateCall& call, const Factor* factors, bool columnByColumn,
                 const VectorSteps& steps) {
  const std::uint32_t n = call.n, m = call.m;
  if (columnByColumn) {
    noteRoute(Route::PassesColumnByColumn);
    steps.applyFactorsToColumns(call.Slater_inv, call.Slater_inv_ld, n, factors, m, n);
    return;
  }
  noteRoute(Route::PassesFactorByFactor);
  const std::uint32_t group = std::max(1u, kGroupValues / n);
  for (std::uint32_t j0 = 0; j0 < n; j0 += group) {
    double* columns = call.Slater_inv + j0 * call.Slater_inv_ld;
    const std::uint32_t count = std::min(group, n - j0);
    std::uint32_t t = 0;
    for (; t + 2 <= m; t += 2)
      steps.applyTwoColumnFactors(columns, call.Slater_inv_ld, count, factors + t, n);
    if (t < m)
      steps.applyColumnFactor(columns, call.Slater_inv_ld, count, factors[t].values,
                              factors[t].column, n);
  }
}

}  // namespace

double computeSmallOrderVectors(const UpdateCall& call, const UpdateVectors& y,
                                const RoutePlan& plan, const VectorSteps& steps) {
  assert(takesSmallOrderRoute(call.n, call.m));
  // With two updates the product measures S^-1 as it reads it.
  const double measured =
      multiplyWholeInverse(call.Slater_inv, call.Slater_inv_ld, call.n, call.m, call.Updates,
                           call.Updates_ld, y, plan.measuredInProduct, steps);
  return plan.measuredInProduct ? measured : magnitudeOfInverse(call, steps);
}

bool applySmallOrderFactors(const UpdateCall& call, const Factor* factors,
                            const FactorSummary& summary, double measured, double* columnBound,
                            const RoutePlan& plan, const VectorSteps& steps) {
  assert(takesSmallOrderRoute(call.n, call.m));
  const std::uint32_t n = call.n, m = call.m;
  if (!summary.resultAllNaN && summary.finitePrefix == m) {
    const double safe = safeMagnitude(m, factors);
    const bool withinBySum = measured <= safe;  // never for a NaN
    if (withinBySum || inverseWithin(call, safe, steps)) {
      noteRoute(withinBySum ? Route::SmallOrderPasses : Route::SmallOrderPassesLargest);
      applyPasses(call, factors, plan.factorsColumnByColumn, steps);
      return true;
    }
  }
  noteRoute(Route::SmallOrderFallBack);
  for (std::uint32_t j = 0; j < n; j++)
    columnBound[j] = steps.magnitudeSum(call.Slater_inv + j * call.Slater_inv_ld, n);
  return false;
}

}  // namespace sm_kernel
