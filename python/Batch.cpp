// The kernel's entries called on checked problems. The batched entry shares
// the problems out over its threads itself, one at a time to whichever
// thread is free, and each result is that of one single-matrix call.
#include "Batch.hpp"

namespace sm_python {

Outcome runProblem(const Problem& p) {
  Outcome outcome{};
  outcome.status =
      SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                p.Updates_index.data(), p.Threshold, &outcome.ratio, &outcome.failure);
  return outcome;
}

std::vector<Outcome> runBatch(const Problem* problems, std::size_t count, std::int32_t threads) {
  std::vector<SM_Problem> arguments;
  arguments.reserve(count);
  for (std::size_t i = 0; i < count; i++) {
    const Problem& p = problems[i];
    arguments.push_back({p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                         p.Updates_index.data(), p.Threshold});
  }
  std::vector<Outcome> outcomes(count);
  // Every argument was checked: the status is that of the problems, which
  // their outcomes hold.
  SM_updateBatch(arguments.data(), outcomes.data(), arguments.size(), threads);
  return outcomes;
}

}  // namespace sm_python
