// The complex batched entry: one checked complex update per problem, shared
// out over the library's threads as SM_updateBatch shares its problems
// (ShareOut.hpp). Each update keeps no state and touches only its own
// problem's arrays and outcome and its thread's scratch, which the thread
// keeps between batches, so every outcome is that of the call on its own.
#include <cstddef>
#include <cstdint>

#include "BatchArguments.hpp"
#include "ShareOut.hpp"
#include "sherman_morrison_complex.h"

namespace {

using sm_batch::ThreadScratch;

const SM_ComplexDeterminantRatio kRatioOne{{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};

std::size_t workspaceOf(const SM_ComplexProblem& p) noexcept {
  return SM_updateComplexWorkspaceSize(p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates_ld);
}

// The update in the thread's scratch, or through SM_updateComplex where the
// sizes are ones it rejects or no block can be had: both entries give the
// same outcome for the same problem.
void solveProblem(const SM_ComplexProblem& p, ThreadScratch& scratch,
                  SM_ComplexOutcome& outcome) noexcept {
  outcome.ratio = kRatioOne;
  const std::size_t bytes = workspaceOf(p);
  void* block = bytes == 0 ? nullptr : scratch.reserve(bytes);
  if (block)
    outcome.status = SM_updateComplexInWorkspace(
        p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
        p.Updates_index, p.Threshold, &outcome.ratio, &outcome.failure, block, scratch.bytes());
  else
    outcome.status = SM_updateComplex(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                      p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                      &outcome.ratio, &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = kRatioOne;
}

// A complex update's work, as the real batch estimates it: n^2 per update
// and a call's own cost; a complex product is about four real ones.
double costOf(const SM_ComplexProblem& p) noexcept {
  const double n = p.Dim, m = p.N_updates;
  return 4.0 * n * (n + m) * (m + 1.0) + 64.0;
}

struct Batch {
  const SM_ComplexProblem* problems;
  SM_ComplexOutcome* outcomes;

  bool oneSize() const noexcept { return false; }
  double cost(std::size_t i) const noexcept { return costOf(problems[i]); }
  struct Thread {
    explicit Thread(Batch& batch) noexcept : batch(batch) {}
    std::size_t bytes(std::size_t i) const noexcept { return workspaceOf(batch.problems[i]); }
    void solve(std::size_t i, ThreadScratch& scratch) noexcept {
      solveProblem(batch.problems[i], scratch, batch.outcomes[i]);
    }
    Batch& batch;
  };
};

}  // namespace

extern "C" {

SM_Status SM_updateComplexBatch(const SM_ComplexProblem* Problems, SM_ComplexOutcome* Outcomes,
                                std::size_t N_problems, std::int32_t N_threads) {
  if (!sm_kernel::isValidBatch(Problems, Outcomes, N_problems, N_threads))
    return SM_INVALID_ARGUMENT;
  Batch batch{Problems, Outcomes};
  sm_batch::ShareOut<Batch>::run(batch, N_problems, N_threads);
  return sm_kernel::firstFailure(Outcomes, N_problems);
}
}
