// The batched entry: one checked update per problem, shared out over the
// library's threads. Each update keeps no state and touches only its own
// problem's arrays and outcome and its thread's scratch, so the threads
// share nothing but the read-only problem list, and every outcome is that
// of the call on its own, whichever thread runs it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BatchArguments.hpp"
#include "CheckedArguments.hpp"
#include "CheckedUpdate.hpp"
#include "ShareOut.hpp"
#include "sherman_morrison.h"

namespace {

using sm_batch::ThreadScratch;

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

// SM_updateInWorkspace in a block of at least `bytes`, for sizes it accepts
// (those with a workspace size): the sizes are not checked again for each
// problem of a population.
SM_Status updateInBlock(const SM_Problem& p, void* block, SM_Outcome& outcome) noexcept {
  outcome.failure = sm_kernel::checkArraysOfAcceptedSizes(p.Slater_inv, p.Dim, p.N_updates,
                                                          p.Updates, p.Updates_index, p.Threshold);
  if (outcome.failure.argument != SM_ARGUMENT_NONE) return SM_INVALID_ARGUMENT;
  return sm_kernel::updateCheckedInWorkspace(
      {p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld, p.Updates_index},
      p.Threshold, &outcome.ratio, &outcome.failure, block);
}

// The update in the thread's scratch, or through SM_update where the sizes
// are ones it rejects (no workspace size) or no block can be had: the two
// ways give the same outcome for the same problem, and SM_update reports
// either case as the call on its own would.
void solveProblem(const SM_Problem& p, std::size_t bytes, ThreadScratch& scratch,
                  SM_Outcome& outcome) noexcept {
  outcome.ratio = {1.0, 0.0, 0.5, 1};
  void* block = bytes == 0 ? nullptr : scratch.reserve(bytes);
  if (block)
    outcome.status = updateInBlock(p, block, outcome);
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

bool sizesDiffer(const SM_Problem& a, const SM_Problem& b) noexcept {
  return a.Dim != b.Dim || a.N_updates != b.N_updates;
}

// Whether every problem has the sizes of the first (a population of one
// size), whose cut needs no estimate of each problem's cost.
bool oneSize(const SM_Problem* Problems, std::size_t count) noexcept {
  for (std::size_t i = 1; i < count; ++i)
    if (sizesDiffer(Problems[i], Problems[0])) return false;
  return true;
}

// A simulation passes the same arrays of one size at every step (a step's
// moves and then their reverse, or proposals and then acceptances), and a
// look at each of their problems before the cut is a pass over the whole
// array on the calling thread while the others wait. The last few arrays
// found to be of one size are kept: the same array and count again are cut
// as one size at once, and the threads check as they go (they read each
// problem's sizes anyway). Only the cut depends on it, never an outcome: an
// array whose sizes changed is cut evenly once, balanced by the threads
// taking each other's problems, and looked at again in full next time.
class OneSizeMemory {
 public:
  bool knows(const SM_Problem* Problems, std::size_t count) const noexcept {
    for (const Kept& kept : kept_)
      if (kept.problems.load(std::memory_order_relaxed) == Problems &&
          kept.count.load(std::memory_order_relaxed) == count)
        return true;
    return false;
  }
  // After a batch on Problems: kept if it was of one size, forgotten if not.
  void note(const SM_Problem* Problems, std::size_t count, bool oneSize) noexcept {
    Kept* slot = nullptr;
    for (Kept& kept : kept_)
      if (kept.problems.load(std::memory_order_relaxed) == Problems) slot = &kept;
    if (slot == nullptr && !oneSize) return;
    if (slot == nullptr) {
      const unsigned next = next_.load(std::memory_order_relaxed);
      next_.store((next + 1) % kKept, std::memory_order_relaxed);
      slot = &kept_[next];
    }
    slot->problems.store(oneSize ? Problems : nullptr, std::memory_order_relaxed);
    slot->count.store(count, std::memory_order_relaxed);
  }

 private:
  // Callers on several threads may mix one's array with another's count:
  // a batch then looks in full, or takes an array of several sizes for one
  // (which only its cut sees).
  struct Kept {
    std::atomic<const SM_Problem*> problems{nullptr};
    std::atomic<std::size_t> count{0};
  };
  static constexpr unsigned kKept = 4;
  Kept kept_[kKept];
  std::atomic<unsigned> next_{0};
};

OneSizeMemory oneSizeArrays;

// One batch as its threads see it (ShareOut.hpp). Each thread notes the
// first problem it saw fail, so that the batch's status needs no pass over
// outcomes written by other threads.
struct Batch {
  const SM_Problem* problems;
  SM_Outcome* outcomes;
  std::size_t count;
  bool sameSizes;
  std::atomic<std::size_t> firstFailure;

  std::atomic<bool> sizesDiffered{false};  // seen by a thread where sameSizes was assumed

  bool oneSize() const noexcept { return sameSizes; }
  double cost(std::size_t i) const noexcept { return costOf(problems[i]); }
  void noteFailure(std::size_t i) noexcept {
    std::size_t seen = firstFailure.load(std::memory_order_relaxed);
    while (i < seen && !firstFailure.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  }
  SM_Status status() const noexcept {
    const std::size_t first = firstFailure.load(std::memory_order_relaxed);
    return first < count ? outcomes[first].status : SM_SUCCESS;
  }

  class Thread {
   public:
    explicit Thread(Batch& batch) noexcept : batch_(batch) {}
    std::size_t bytes(std::size_t i) noexcept { return sizes_.of(batch_.problems[i]); }
    void solve(std::size_t i, ThreadScratch& scratch) noexcept {
      const SM_Problem& p = batch_.problems[i];
      if (batch_.sameSizes && sizesDiffer(p, batch_.problems[0]))
        batch_.sizesDiffered.store(true, std::memory_order_relaxed);
      solveProblem(p, sizes_.of(p), scratch, batch_.outcomes[i]);
      if (batch_.outcomes[i].status != SM_SUCCESS) batch_.noteFailure(i);
    }

   private:
    Batch& batch_;
    WorkspaceSizes sizes_;
  };
};

SM_Status solveAll(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t count,
                   std::int32_t N_threads) {
  const bool sameSizes = oneSizeArrays.knows(Problems, count) || oneSize(Problems, count);
  Batch batch{Problems, Outcomes, count, sameSizes, {count}};
  sm_batch::ShareOut<Batch>::run(batch, count, N_threads);
  oneSizeArrays.note(Problems, count, sameSizes && !batch.sizesDiffered.load());
  return batch.status();
}

}  // namespace

extern "C" {

SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t N_problems,
                         std::int32_t N_threads) {
  if (!sm_kernel::isValidBatch(Problems, Outcomes, N_problems, N_threads))
    return SM_INVALID_ARGUMENT;
  return solveAll(Problems, Outcomes, N_problems, N_threads);
}

void SM_releaseBatchScratch(void) {
  sm_batch::releasePool();
  sm_batch::callerScratch().release();
}
}
