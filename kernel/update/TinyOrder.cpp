// The smallest orders in the vector build's pass of their order
// (TinyOrderLoops.hpp), and the ratio of its denominators.
//
// Why the pass gives the general stages' bits:
//  - stage 1 is InitialVectors' sum, term by term in ascending j from +0.0;
//  - the pivot steps are PivotSteps' level by level: the same search (from
//    +0.0, strict "greater than", so ties go to the lowest position and a
//    NaN never wins), the same swap, the same test of each chosen
//    denominator, the same multiples y[c] / beta taken before a vector
//    changes and the same differences y - alpha * x;
//  - a factor is taken only where prepareFactors would find it clean (a
//    denominator neither zero nor NaN, every value of its vector finite),
//    so its g is divideFactorColumn's expression row by row;
//  - the product is SmallOrder's rank-one passes, which hold exactly where
//    every factor is finite and S^-1 within safeMagnitude's bound
//    (SmallOrder.cpp says why): here the bound is checked on the largest
//    element, not first on the sum of magnitudes, which only decides how
//    the general route checks it, never its bits. One factor is
//    SingleUpdate's pass, which asks for a finite S^-1 alone.
// Where a vector of S^-1 u_k holds an infinity or NaN, so does a factor: an
// element of S^-1 that is not finite makes its row of every vector so, and
// the steps never make such a value finite again. So a call that reaches
// the product has a finite S^-1, whose largest element is a true bound.
// The ratio is RatioProduct over the same denominators in the same order.
#include "TinyOrder.hpp"

#include <cassert>

#include "DeterminantRatio.hpp"
#include "RoutePlan.hpp"
#include "RouteTally.hpp"
#include "VectorBuilds.hpp"

namespace sm_kernel {

static_assert(kTinyOrderLargestOrder <= kTinyOrderRoom && kTinyOrderMostUpdates <= kTinyOrderRoom,
              "the vector builds' pass has room for every tiny order");

bool updateTinyOrder(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio,
                     void* scratch, Breakdown* result) {
  assert(takesTinyOrderRoute(call.n, call.m));
  const TinyProblem problem{call.Slater_inv, call.Slater_inv_ld, call.m,
                            call.Updates,    call.Updates_ld,    call.Updates_index,
                            rule.threshold,  rule.testLast,      scratch};
  TinyResult outcome;
  chooseVectorSteps().updateTinyOrder[call.n - 1](problem, outcome);
  switch (outcome.outcome) {
    case TinyOutcome::GivenBack:
      noteRoute(Route::TinyOrderFallBack);
      return false;
    case TinyOutcome::BrokeDown:
      noteRoute(Route::TinyOrder);
      *result = {outcome.update, outcome.denominator};
      return true;
    case TinyOutcome::Updated:
      break;
  }
  noteRoute(Route::TinyOrder);
  if (ratio) {
    RatioProduct product;
    for (std::uint32_t l = 0; l < call.m; l++) product.multiply(outcome.denominators[l]);
    *ratio = product.ratio();
  }
  *result = {0, 0.0};
  return true;
}

}  // namespace sm_kernel
