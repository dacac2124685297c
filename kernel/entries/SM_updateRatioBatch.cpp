// The determinant ratios of a batch: SM_updateRatio for every problem
// (RatioBatch.hpp).
#include <cstddef>
#include <cstdint>

#include "RatioBatch.hpp"
#include "sherman_morrison.h"

namespace {

// Solves one real problem into its own outcome, as the step runRatioBatch is instantiated with.
// Whatever the failure, the outcome's ratio ends as {1.0, 0.0, 0.5, 1}, so status must be read to
// tell it from a computed one.
void ratioOf(const SM_Problem& p, SM_Outcome& outcome) noexcept {
  outcome.ratio = {1.0, 0.0, 0.5, 1};
  outcome.status =
      SM_updateRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                     p.Updates_index, p.Threshold, &outcome.ratio, &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = {1.0, 0.0, 0.5, 1};
}

}  // namespace

extern "C" {

SM_Status SM_updateRatioBatch(const SM_Problem* Problems, SM_Outcome* Outcomes,
                              std::size_t N_problems, std::int32_t N_threads) {
  // The pointers and counts go on unchecked; nothing here reads them first.
  return sm_kernel::runRatioBatch<SM_Problem, SM_Outcome, ratioOf>(Problems, Outcomes, N_problems,
                                                                   N_threads, 1.0);
}
}
