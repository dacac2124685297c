// The complex determinant ratios of a batch: SM_updateComplexRatio for every
// problem, shared out over the library's threads as the complex batched
// update shares its problems (ShareOut.hpp). Each call only reads its
// problem's arrays and writes its own outcome, so every outcome is that of
// the call on its own, whichever thread runs it.
#include <cstddef>
#include <cstdint>

#include "BatchArguments.hpp"
#include "ShareOut.hpp"
#include "sherman_morrison_complex.h"

namespace {

const SM_ComplexDeterminantRatio kRatioOne{{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};

void ratioOf(const SM_ComplexProblem& p, SM_ComplexOutcome& outcome) noexcept {
  outcome.ratio = kRatioOne;
  outcome.status = SM_updateComplexRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                         p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                         &outcome.ratio, &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = kRatioOne;
}

// A complex ratio costs O(m^2 n + m^3) complex operations, about four real
// ones each, beside a call's own cost. SM_updateComplexRatio holds its few
// values itself (on the stack up to 8 updates), so a thread needs none of
// the pool's scratch.
struct Batch {
  const SM_ComplexProblem* problems;
  SM_ComplexOutcome* outcomes;

  bool oneSize() const noexcept { return false; }
  double cost(std::size_t i) const noexcept {
    const double n = problems[i].Dim, m = problems[i].N_updates;
    return 4.0 * m * m * (n + m) + 64.0;
  }
  struct Thread {
    explicit Thread(Batch& batch) noexcept : batch(batch) {}
    std::size_t bytes(std::size_t) const noexcept { return 0; }
    void solve(std::size_t i, sm_batch::ThreadScratch&) noexcept {
      ratioOf(batch.problems[i], batch.outcomes[i]);
    }
    Batch& batch;
  };
};

}  // namespace

extern "C" {

SM_Status SM_updateComplexRatioBatch(const SM_ComplexProblem* Problems, SM_ComplexOutcome* Outcomes,
                                     std::size_t N_problems, std::int32_t N_threads) {
  if (!sm_kernel::isValidBatch(Problems, Outcomes, N_problems, N_threads))
    return SM_INVALID_ARGUMENT;
  Batch batch{Problems, Outcomes};
  sm_batch::ShareOut<Batch>::run(batch, N_problems, N_threads);
  return sm_kernel::firstFailure(Outcomes, N_problems);
}
}
