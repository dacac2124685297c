// The router of the update kernel: Maponi's Algorithm 3 over the updates of
// some columns of a matrix whose inverse is known (updateInverse, which every
// entry calls), each call on the route that the plan of its sizes gives
// (RoutePlan.hpp).
//
// Three stages: y_{0,k} = S^-1 u_k for every update (InitialVectors); the
// pivot steps, which pick the next update by the largest |denominator| and
// carry the y vectors one level on (PivotSteps); the product of the rank-one
// factors with S^-1 (ColumnFactors). The tiniest orders, one update and the
// small orders have routes of their own (TinyOrder, SingleUpdate,
// SmallOrder), which fall back on the general stages where the data ask for
// it; a tiny order falls back on the route its sizes have besides. The
// order of every sum and the association of every expression are those of
// the dense formulation, so that results agree bit for bit with any
// faithful transcription of it; each stage says why its shortcuts keep
// them.
#include "UpdateInverse.hpp"

#include <cassert>
#include <memory>

#include "ColumnFactors.hpp"
#include "DeterminantRatio.hpp"
#include "InitialVectors.hpp"
#include "PivotSteps.hpp"
#include "RoutePlan.hpp"
#include "RouteTally.hpp"
#include "ScratchBlock.hpp"
#include "SingleUpdate.hpp"
#include "SmallOrder.hpp"
#include "TinyOrder.hpp"
#include "VectorBuilds.hpp"

namespace sm_kernel {
namespace {

SM_DeterminantRatio ratioOf(const Factor* factors, std::uint32_t m) {
  RatioProduct product;
  for (std::uint32_t l = 0; l < m; l++) product.multiply(factors[l].beta);
  return product.ratio();
}

static_assert(kColumnsTogether >= kMaxLanes, "stage 3's work room holds stage 1's lanes");

// The general stages, or the small order's, in `scratch` (ScratchBlock.hpp).
// placeProduct(scratch) gives the general stage 3 the room of its product
// where the layout has none (a small order's block without it), and does
// nothing where it has. Slater_inv is written only by the last stage, which
// cannot fail, so at a break-down (or where that room cannot be had) it is
// as it was.
template <class PlaceProduct>
Breakdown updateByStages(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio,
                         Scratch scratch, const RoutePlan& plan, const VectorSteps& steps,
                         PlaceProduct&& placeProduct) {
  const std::uint32_t n = call.n, m = call.m;
  const UpdateVectors y{scratch.y, vectorStride(n)};
  std::uint32_t* p = scratch.p;
  const bool smallOrder = plan.route == UpdateRoute::SmallOrder;
  double measured = 0.0;  // the small order's bound on S^-1
  if (smallOrder)
    measured = computeSmallOrderVectors(call, y, plan, steps);
  else
    computeInitialVectors(call.Slater_inv, call.Slater_inv_ld, n, m, call.Updates,
                          call.Updates_ld, y, scratch.panelCopy, scratch.columnBound,
                          scratch.product.work, plan, steps);
  const std::uint32_t failedStep = choosePivotsAndCarry(
      n, m, call.Updates_index, p, y, plan, steps, rule.threshold, scratch.pivotSteps);
  if (failedStep != 0) return {p[failedStep], denominatorOf(p[failedStep], call.Updates_index, y)};
  if (rule.testLast) {
    const double last = denominatorOf(p[m], call.Updates_index, y);
    if (breaksDown(last, rule.threshold)) return {p[m], last};
  }
  const FactorSummary summary = prepareFactors(n, m, call.Updates_index, p, y, scratch.factors, steps);
  if (ratio) *ratio = ratioOf(scratch.factors, m);
  if (smallOrder &&
      applySmallOrderFactors(call, scratch.factors, summary, measured, scratch.columnBound, plan,
                             steps))
    return {0, 0.0};
  placeProduct(scratch);
  applyFactors(call.Slater_inv, call.Slater_inv_ld, n, m, scratch.factors, summary,
               scratch.columnBound, scratch.product, steps);
  return {0, 0.0};
}

// No update: the inverse stays as it is, bit for bit.
Breakdown keepInverse(SM_DeterminantRatio* ratio) {
  noteRoute(Route::NoUpdates);
  if (ratio) *ratio = kRatioOfOne;
  return {0, 0.0};
}

}  // namespace

Breakdown updateInverseIn(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio,
                          void* workspace) {
  // The workspace holds the tiny order's scratch (TinyOrderTest checks it
  // for every tiny size; an assertion here would lay out the block again).
  Breakdown tiny;
  if (planRoute(call.n, call.m).tinyOrder && updateTinyOrder(call, rule, ratio, workspace, &tiny))
    return tiny;
  return updateInverseInWithoutTinyOrder(call, rule, ratio, workspace);
}

Breakdown updateInverseInWithoutTinyOrder(const UpdateCall& call, BreakdownRule rule,
                                          SM_DeterminantRatio* ratio, void* workspace) {
  assert(call.Slater_inv_ld >= call.n && call.Updates_ld >= call.n);
  const RoutePlan plan = planRoute(call.n, call.m);
  if (plan.route == UpdateRoute::NoUpdates) return keepInverse(ratio);
  const VectorSteps& steps = chooseVectorSteps();
  Breakdown single;
  if (plan.route == UpdateRoute::SingleUpdate &&
      updateSingle(call, rule, ratio, singleUpdateVector(workspace), steps, &single))
    return single;
  return updateByStages(call, rule, ratio, layOutScratch(workspace, call.n, call.m), plan, steps,
                        [](Scratch&) {});
}

// One request for the scratch of the route, held until the call ends, so
// that nothing outlives it, not even when the request throws std::bad_alloc.
// A tiny order asks first for its pass's scratch, and one update for its
// vector alone (small requests, which the allocator serves from its
// quickest lists), and for the whole block only when they fall back on the
// general stages, what they took released before. A small order asks for
// its block without the product's values, and for those only when its
// passes fall back on the general stage 3: at n = 64 with two updates the
// whole block (about 37 KiB) took MaponiA3 to 1.3x the workspace entry's
// time in the kernel benchmark (MaponiA3/n:64/m:2, in one run of three).
Breakdown updateInverse(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio) {
  assert(call.Slater_inv_ld >= call.n && call.Updates_ld >= call.n);
  const RoutePlan plan = planRoute(call.n, call.m);
  if (plan.route == UpdateRoute::NoUpdates) return keepInverse(ratio);
  if (plan.tinyOrder) {
    const std::unique_ptr<unsigned char[]> scratch(
        new unsigned char[tinyOrderScratchBytes(call.n, call.m)]);
    Breakdown tiny;
    if (updateTinyOrder(call, rule, ratio, scratch.get(), &tiny)) return tiny;
  }
  const VectorSteps& steps = chooseVectorSteps();
  if (plan.route == UpdateRoute::SingleUpdate) {
    const std::unique_ptr<unsigned char[]> vector(new unsigned char[singleUpdateBytes(call.n)]);
    Breakdown single;
    if (updateSingle(call, rule, ratio, singleUpdateVector(vector.get()), steps, &single))
      return single;
  }
  if (plan.route == UpdateRoute::SmallOrder) {
    const std::unique_ptr<unsigned char[]> block(
        new unsigned char[scratchBytesWithoutProduct(call.n, call.m)]);
    std::unique_ptr<unsigned char[]> values;
    return updateByStages(call, rule, ratio, layOutScratchWithoutProduct(block.get(), call.n, call.m),
                          plan, steps, [&](Scratch& scratch) {
                            values.reset(new unsigned char[productValuesBytes(call.n, call.m)]);
                            placeProductValues(scratch, values.get(), call.n, call.m);
                          });
  }
  const std::unique_ptr<unsigned char[]> block(new unsigned char[scratchBytes(call.n, call.m)]);
  return updateByStages(call, rule, ratio, layOutScratch(block.get(), call.n, call.m), plan, steps,
                        [](Scratch&) {});
}

}  // namespace sm_kernel
