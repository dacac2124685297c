// The batched entry: one checked update per problem, shared out over the
// library's threads. Each update keeps no state and touches only its own
// problem's arrays and outcome and its thread's scratch, so the threads
// share nothing but the read-only problem list, and every outcome is that
// of the call on its own, whichever thread runs it.
#include <cstddef>
#include <cstdint>

#include "Shares.hpp"
#include "ThreadRequest.hpp"
#include "ThreadScratch.hpp"
#include "WorkerPool.hpp"
#include "sherman_morrison.h"

namespace {

using sm_batch::ThreadScratch;

// The calling thread's scratch, kept between its batches like a worker's.
thread_local ThreadScratch callerScratch;

std::size_t workspaceBytes(const SM_Problem& p) noexcept {
  return SM_updateWorkspaceSize(p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates_ld);
}

// The update in the thread's scratch, or through SM_update where the sizes
// are ones it rejects (no workspace size) or no block can be had: the two
// entries give the same outcome for the same problem, and SM_update reports
// either case as the call on its own would.
SM_Outcome solve(const SM_Problem& p, ThreadScratch& scratch) noexcept {
  SM_Outcome outcome{};
  outcome.ratio = {1.0, 0.0, 0.5, 1};
  const std::size_t bytes = workspaceBytes(p);
  void* block = bytes == 0 ? nullptr : scratch.reserve(bytes);
  if (block)
    outcome.status = SM_updateInWorkspace(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                          p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                          &outcome.ratio, &outcome.failure, block,
                                          scratch.bytes());
  else
    outcome.status = SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates,
                               p.Updates_ld, p.Updates_index, p.Threshold, &outcome.ratio,
                               &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = {1.0, 0.0, 0.5, 1};
  return outcome;
}

// An estimate of a problem's work, for the cut into shares: the products
// and rank-one steps grow as n^2 per update, and every call has a cost of
// its own.
double costOf(const SM_Problem& p) noexcept {
  const double n = p.Dim, m = p.N_updates;
  return n * (n + m) * (m + 1.0) + 64.0;
}

struct Batch {
  const SM_Problem* problems;
  SM_Outcome* outcomes;
  sm_batch::Shares* shares;
};

void solveShare(void* context, unsigned part, ThreadScratch& scratch) noexcept {
  const Batch& batch = *static_cast<const Batch*>(context);
  // The scratch for the thread's own share first, even if others take all
  // of it this time: from the next batch of the population on, no thread
  // asks for storage.
  const std::size_t first = batch.shares->first(part);
  if (first < batch.shares->end(part)) scratch.reserve(workspaceBytes(batch.problems[first]));
  batch.shares->drain(part, [&](std::size_t i) {
    batch.outcomes[i] = solve(batch.problems[i], scratch);
  });
}

void solveOnCallingThread(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Outcomes[i] = solve(Problems[i], callerScratch);
}

void solveAll(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t count,
              std::int32_t N_threads) {
  unsigned wanted = sm_batch::requestedThreads(N_threads);
  if (wanted > count) wanted = static_cast<unsigned>(count);
  sm_batch::PoolTurn turn(wanted);
  if (turn.threads() == 1) return solveOnCallingThread(Problems, Outcomes, count);
  turn.shares().divide(count, turn.threads(),
                       [&](std::size_t i) { return costOf(Problems[i]); });
  Batch batch{Problems, Outcomes, &turn.shares()};
  turn.run(solveShare, &batch, callerScratch);
}

}  // namespace

extern "C" {

SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t N_problems,
                         std::int32_t N_threads) {
  if ((N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) || N_threads < 0 ||
      N_problems > static_cast<std::size_t>(PTRDIFF_MAX))
    return SM_INVALID_ARGUMENT;
  solveAll(Problems, Outcomes, N_problems, N_threads);
  for (std::size_t i = 0; i < N_problems; ++i)
    if (Outcomes[i].status != SM_SUCCESS) return Outcomes[i].status;
  return SM_SUCCESS;
}

void SM_releaseBatchScratch(void) {
  sm_batch::releasePool();
  callerScratch.release();
}
}
