// A batch of determinant ratios, real or complex: one ratio-only call per
// problem, shared out over the library's threads as the batched updates
// share theirs (ShareOut.hpp). Each call only reads its problem's arrays
// and writes its own outcome, so every outcome is that of the call on its
// own, whichever thread runs it; no inverse is written, so problems may
// share one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BatchArguments.hpp"
#include "ShareOut.hpp"

namespace sm_kernel {

// RatioOf(problem, outcome) writes the outcome of one problem. A ratio
// costs O(m^2 n + m^3) operations of the problem's kind (a complex one
// about four real ones), beside a call's own cost; each call holds its few
// values itself (on the stack up to 8 updates), so a thread needs none of
// the pool's scratch.
template <class Problem, class Outcome, void (*RatioOf)(const Problem&, Outcome&) noexcept>
SM_Status runRatioBatch(const Problem* Problems, Outcome* Outcomes, std::size_t N_problems,
                        std::int32_t N_threads, double operationsPerTerm) noexcept {
  struct Batch {
    const Problem* problems;
    Outcome* outcomes;
    double operationsPerTerm;

    bool oneSize() const noexcept { return false; }
    double cost(std::size_t i) const noexcept {
      const double n = problems[i].Dim, m = problems[i].N_updates;
      return operationsPerTerm * m * m * (n + m) + 64.0;
    }
    struct Thread {
      explicit Thread(Batch& batch) noexcept : batch(batch) {}
      std::size_t bytes(std::size_t) const noexcept { return 0; }
      void solve(std::size_t i, sm_batch::ThreadScratch&) noexcept {
        RatioOf(batch.problems[i], batch.outcomes[i]);
      }
      Batch& batch;
    };
  };
  if (!isValidBatch(Problems, Outcomes, N_problems, N_threads)) return SM_INVALID_ARGUMENT;
  Batch batch{Problems, Outcomes, operationsPerTerm};
  sm_batch::ShareOut<Batch>::run(batch, N_problems, N_threads);
  return firstFailure(Outcomes, N_problems);
}

}  // namespace sm_kernel
