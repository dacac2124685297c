// The router of the complex update: the three stages of Maponi's Algorithm 3
// over complex double matrices, every denominator tested against the
// threshold.
#include "ComplexUpdate.hpp"

#include <memory>

#include "ComplexDeterminantRatio.hpp"
#include "ComplexScratch.hpp"
#include "ComplexStages.hpp"

namespace sm_kernel {
namespace {

// One update: no pivot steps, and its vector y is needed only as its
// factor g, which one pass forms from stage 1's two sums; the one
// component of y the denominator needs is joined apart first. The same
// operations on every value as the general route.
ComplexBreakdown updateOneComplexIn(const ComplexCall& call, double threshold,
                                    SM_ComplexDeterminantRatio* ratio,
                                    const ComplexScratch& scratch, const ComplexSteps& steps) {
  sumComplexInitialVectors(call, scratch, steps);
  const std::uint32_t c = call.Updates_index[0] - 1;
  const double* byRe = scratch.sumsByRe[0] + 2 * c;
  const double* byIm = scratch.sumsByIm[0] + 2 * c;
  const Complex y = joinedSums({byRe[0], byRe[1]}, {byIm[0], byIm[1]});
  const Complex d{y.re + 1.0, y.im};  // as complexDenominatorOf
  if (breaksDown(d, threshold)) return {1, d};
  prepareOneComplexFactor(call, scratch, steps, d);
  if (ratio) {
    ComplexRatioProduct product;
    product.multiply(d);
    *ratio = product.ratio();
  }
  applyComplexFactors(call, scratch, steps);
  return {0, {0.0, 0.0}};
}

}  // namespace

// Slater_inv is written only by the last stage, which cannot fail, so at a
// break-down it is as it was.
ComplexBreakdown updateComplexInverseIn(const ComplexCall& call, double threshold,
                                        SM_ComplexDeterminantRatio* ratio, void* workspace) {
  const std::uint32_t m = call.m;
  if (m == 0) {  // no factor: the inverse stays as it is, bit for bit
    if (ratio) *ratio = ComplexRatioProduct().ratio();
    return {0, {0.0, 0.0}};
  }
  const ComplexScratch scratch = layOutComplexScratch(workspace, call.n, m);
  const ComplexSteps& steps = chooseComplexSteps();
  if (m == 1) return updateOneComplexIn(call, threshold, ratio, scratch, steps);
  computeComplexInitialVectors(call, scratch, steps);
  const std::uint32_t failedStep = chooseComplexPivotsAndCarry(call, scratch, threshold, steps);
  const std::uint32_t* p = scratch.p;
  if (failedStep != 0)
    return {p[failedStep], complexDenominatorOf(p[failedStep], call.Updates_index, scratch.y)};
  const Complex last = complexDenominatorOf(p[m], call.Updates_index, scratch.y);
  if (breaksDown(last, threshold)) return {p[m], last};
  prepareComplexFactors(call, scratch);
  if (ratio) {
    ComplexRatioProduct product;
    for (std::uint32_t l = 0; l < m; l++) product.multiply(scratch.factors[l].denominator);
    *ratio = product.ratio();
  }
  applyComplexFactors(call, scratch, steps);
  return {0, {0.0, 0.0}};
}

ComplexBreakdown updateComplexInverse(const ComplexCall& call, double threshold,
                                      SM_ComplexDeterminantRatio* ratio) {
  const std::unique_ptr<unsigned char[]> block(
      new unsigned char[complexScratchBytes(call.n, call.m)]);
  return updateComplexInverseIn(call, threshold, ratio, block.get());
}

}  // namespace sm_kernel
