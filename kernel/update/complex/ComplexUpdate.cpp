// The router of the complex update: the three stages of Maponi's Algorithm 3
// over complex double matrices, every denominator tested against the
// threshold.
#include "ComplexUpdate.hpp"

#include <memory>

#include "ComplexDeterminantRatio.hpp"
#include "ComplexScratch.hpp"
#include "ComplexStages.hpp"

namespace sm_kernel {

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
