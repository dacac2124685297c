// The complex determinant ratios of a batch: SM_updateComplexRatio for
// every problem (RatioBatch.hpp).
#include <cstddef>
#include <cstdint>

#include "RatioBatch.hpp"
#include "sherman_morrison_complex.h"

namespace {

// Fills one outcome per problem: ratioOf makes a single checked ratio call, and runRatioBatch
// takes ratioOf as a template argument. A problem that fails ends with kRatioOne as its ratio,
// beside its own status and failure.
const SM_ComplexDeterminantRatio kRatioOne{{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};

void ratioOf(const SM_ComplexProblem& p, SM_ComplexOutcome& outcome) noexcept {
  outcome.ratio = kRatioOne;
  // Failed storage comes back as SM_OUT_OF_MEMORY, not as an exception, which noexcept would turn
  // into termination.
  outcome.status = SM_updateComplexRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                         p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                         &outcome.ratio, &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = kRatioOne;
}

}  // namespace

extern "C" {

SM_Status SM_updateComplexRatioBatch(const SM_ComplexProblem* Problems, SM_ComplexOutcome* Outcomes,
                                     std::size_t N_problems, std::int32_t N_threads) {
  return sm_kernel::runRatioBatch<SM_ComplexProblem, SM_ComplexOutcome, ratioOf>(
      Problems, Outcomes, N_problems, N_threads, 4.0);
}
}
