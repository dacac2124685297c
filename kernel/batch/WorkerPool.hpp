// The library's own threads for the batch, kept from one batch to the next.
// Thread t of the pool runs part t of every run (part 0 is the calling
// thread), so a part's data stays with one thread from call to call; idle
// threads spin a little (Waiting.hpp) and then sleep, so that back-to-back
// batches pay neither a thread start nor a wake-up.
//
// What OpenMP's runtime does not give: a thread the system refuses leaves
// the run on fewer threads (the calling one at least) instead of ending the
// process, and the child of a fork starts threads of its own (the parent's
// do not survive the fork) instead of waiting for them forever.
#pragma once

#include "Shares.hpp"
#include "ThreadScratch.hpp"

namespace sm_batch {

// What every thread of a run does: `part` 0 .. threads - 1, with that
// thread's scratch.
using PartJob = void (*)(void* context, unsigned part, ThreadScratch& scratch) noexcept;

// The pool held for one batch: callers on different threads take turns.
class PoolTurn {
 public:
  // Waits for the pool, then readies up to `wanted` threads, the calling
  // one among them: as many as the system gives.
  explicit PoolTurn(unsigned wanted) noexcept;
  ~PoolTurn();
  PoolTurn(const PoolTurn&) = delete;
  PoolTurn& operator=(const PoolTurn&) = delete;

  // The threads a run gets, 1 or more.
  unsigned threads() const noexcept { return threads_; }
  // Room for threads() shares, for the caller to divide before run().
  Shares& shares() noexcept;
  // Runs job(context, t, scratch of thread t) on every thread t, the
  // calling thread as part 0 with `callerScratch`; returns once all are done.
  void run(PartJob job, void* context, ThreadScratch& callerScratch) noexcept;

 private:
  unsigned threads_ = 1;
  bool held_ = false;
};

// Ends the pool's threads and releases their scratch, after any batch that
// runs on them. The next batch starts threads again, and asks the system
// again for those it refused.
void releasePool() noexcept;

}  // namespace sm_batch
