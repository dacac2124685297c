// The problems of a batch are handed out one at a time from a shared counter,
// so that threads that draw small problems take more of them. Each problem
// is one call of the single-matrix entry, whose result does not depend on the
// thread that runs it.
#include "Batch.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace sm_python {

Outcome runProblem(const Problem& p) {
  Outcome outcome;
  outcome.status =
      SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                p.Updates_index.data(), p.Threshold, &outcome.ratio, &outcome.failure);
  return outcome;
}

std::vector<Outcome> runBatch(const std::vector<Problem>& problems, unsigned threads) {
  std::vector<Outcome> outcomes(problems.size());
  if (problems.empty()) return outcomes;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < problems.size(); i = next++)
      outcomes[i] = runProblem(problems[i]);
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers = std::min<std::size_t>(threads, problems.size()) - 1;
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < helpers; t++) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one share the work.
  }
  work();
  for (std::thread& thread : pool) thread.join();
  return outcomes;
}

}  // namespace sm_python
