// The batched entry: one checked update per problem, shared out over the
// library's threads. Each update keeps no state and touches only its own
// problem's arrays and outcome and its thread's scratch, so the threads
// share nothing but the read-only problem list, and every outcome is that
// of the call on its own, whichever thread runs it.
#include <atomic>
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

// The workspace a problem needs, asked for again only when the sizes differ
// from the last problem's: in a population of one size, once a thread.
class WorkspaceSizes {
 public:
  std::size_t of(const SM_Problem& p) noexcept {
    if (!known_ || p.Slater_inv_ld != ld_ || p.Dim != dim_ || p.N_updates != m_ ||
        p.Updates_ld != updatesLd_) {
      ld_ = p.Slater_inv_ld, dim_ = p.Dim, m_ = p.N_updates, updatesLd_ = p.Updates_ld;
      bytes_ = SM_updateWorkspaceSize(ld_, dim_, m_, updatesLd_);
      known_ = true;
    }
    return bytes_;
  }

 private:
  bool known_ = false;
  std::uint32_t ld_ = 0, dim_ = 0, m_ = 0, updatesLd_ = 0;
  std::size_t bytes_ = 0;
};

// The update in the thread's scratch, or through SM_update where the sizes
// are ones it rejects (no workspace size) or no block can be had: the two
// entries give the same outcome for the same problem, and SM_update reports
// either case as the call on its own would.
void solve(const SM_Problem& p, std::size_t bytes, ThreadScratch& scratch,
           SM_Outcome& outcome) noexcept {
  outcome.ratio = {1.0, 0.0, 0.5, 1};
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
  // Both entries leave the ratio as it was on any other status: 1.
}

// An estimate of a problem's work, for the cut into shares: the products
// and rank-one steps grow as n^2 per update, and every call has a cost of
// its own.
double costOf(const SM_Problem& p) noexcept {
  const double n = p.Dim, m = p.N_updates;
  return n * (n + m) * (m + 1.0) + 64.0;
}

// Whether every problem has the sizes of the first (a population of one
// size), whose cut needs no estimate of each problem's cost.
bool oneSize(const SM_Problem* Problems, std::size_t count) noexcept {
  for (std::size_t i = 1; i < count; ++i)
    if (Problems[i].Dim != Problems[0].Dim || Problems[i].N_updates != Problems[0].N_updates)
      return false;
  return true;
}

// One batch as its threads see it. Each thread notes the first problem it
// saw fail, so that the batch's status needs no pass over outcomes written
// by other threads.
struct Batch {
  const SM_Problem* problems;
  SM_Outcome* outcomes;
  std::size_t count;
  sm_batch::Shares* shares;
  std::atomic<std::size_t> firstFailure;

  void noteFailure(std::size_t i) noexcept {
    std::size_t seen = firstFailure.load(std::memory_order_relaxed);
    while (i < seen && !firstFailure.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  }
  // Returns the problem's estimated cost, for the next cut.
  double solveOne(std::size_t i, WorkspaceSizes& sizes, ThreadScratch& scratch) noexcept {
    const SM_Problem& p = problems[i];
    solve(p, sizes.of(p), scratch, outcomes[i]);
    if (outcomes[i].status != SM_SUCCESS) noteFailure(i);
    return costOf(p);
  }
  SM_Status status() const noexcept {
    const std::size_t first = firstFailure.load(std::memory_order_relaxed);
    return first < count ? outcomes[first].status : SM_SUCCESS;
  }
};

void solveShare(void* context, unsigned part, ThreadScratch& scratch) noexcept {
  Batch& batch = *static_cast<Batch*>(context);
  WorkspaceSizes sizes;
  // The scratch for the thread's own share first, even if others take all
  // of it this time: from the next batch of the population on, no thread
  // asks for storage.
  const std::size_t first = batch.shares->first(part);
  if (first < batch.shares->end(part)) scratch.reserve(sizes.of(batch.problems[first]));
  batch.shares->drain(part, [&](std::size_t i) { return batch.solveOne(i, sizes, scratch); });
}

SM_Status solveAll(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t count,
                   std::int32_t N_threads) {
  unsigned wanted = sm_batch::requestedThreads(N_threads);
  if (wanted > count) wanted = static_cast<unsigned>(count);
  sm_batch::PoolTurn turn(wanted);
  Batch batch{Problems, Outcomes, count, nullptr, {count}};
  if (turn.threads() == 1) {
    WorkspaceSizes sizes;
    for (std::size_t i = 0; i < count; ++i) batch.solveOne(i, sizes, callerScratch);
    return batch.status();
  }
  batch.shares = &turn.shares();
  if (oneSize(Problems, count))
    batch.shares->divideEvenly(count, turn.threads());
  else
    batch.shares->divide(count, turn.threads(), [&](std::size_t i) { return costOf(Problems[i]); });
  turn.run(solveShare, &batch, callerScratch);
  batch.shares->learn();
  return batch.status();
}

}  // namespace

extern "C" {

SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t N_problems,
                         std::int32_t N_threads) {
  if ((N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) || N_threads < 0 ||
      N_problems > static_cast<std::size_t>(PTRDIFF_MAX))
    return SM_INVALID_ARGUMENT;
  return solveAll(Problems, Outcomes, N_problems, N_threads);
}

void SM_releaseBatchScratch(void) {
  sm_batch::releasePool();
  callerScratch.release();
}
}
