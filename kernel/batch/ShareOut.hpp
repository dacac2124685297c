// A batch's items shared out over the pool, for every batched entry: the
// cut into shares (even for a population of one size, else by the items'
// estimated cost), one part a thread, each with the scratch its thread
// keeps between batches, and the shares' weights learnt after the run. On
// one thread (asked for, or all the system gives) the items run in order on
// the calling thread, with its own kept scratch.
//
// The batch type gives:
//   bool oneSize() const                 every item has the same cost
//   double cost(std::size_t i) const     item i's estimated work
//   struct Thread { explicit Thread(Batch&);
//     std::size_t bytes(std::size_t i);  the scratch item i needs (0: none)
//     void solve(std::size_t i, ThreadScratch&); }
// A Thread lives for one thread's part of one run: what it remembers from
// item to item stays on that thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Shares.hpp"
#include "ThreadRequest.hpp"
#include "ThreadScratch.hpp"
#include "WorkerPool.hpp"

namespace sm_batch {

// The calling thread's scratch, kept between its batches like a worker's,
// whichever batched entry it calls.
ThreadScratch& callerScratch() noexcept;

template <class Batch>
class ShareOut {
 public:
  // Runs every item of `batch`, 0 .. count - 1, on up to N_threads threads
  // (requestedThreads()); returns once all are done.
  static void run(Batch& batch, std::size_t count, std::int32_t N_threads) noexcept {
    unsigned wanted = requestedThreads(N_threads);
    if (wanted > count) wanted = static_cast<unsigned>(count);
    PoolTurn turn(wanted);
    if (turn.threads() == 1) {
      typename Batch::Thread thread(batch);
      ThreadScratch& scratch = callerScratch();
      for (std::size_t i = 0; i < count; ++i) thread.solve(i, scratch);
      return;
    }
    Shares& shares = turn.shares();
    if (batch.oneSize())
      shares.divideEvenly(count, turn.threads());
    else
      shares.divide(count, turn.threads(), [&](std::size_t i) { return batch.cost(i); });
    ShareOut run{batch, shares};
    turn.run(part, &run, callerScratch());
    shares.learn();
  }

 private:
  ShareOut(Batch& batch, Shares& shares) noexcept : batch_(batch), shares_(shares) {}

  static void part(void* context, unsigned part, ThreadScratch& scratch) noexcept {
    ShareOut& run = *static_cast<ShareOut*>(context);
    typename Batch::Thread thread(run.batch_);
    // The scratch for the thread's own share first, even if others take all
    // of it this time: from the next batch of the population on, no thread
    // asks for storage.
    const std::size_t first = run.shares_.first(part);
    if (first < run.shares_.end(part)) {
      const std::size_t bytes = thread.bytes(first);
      if (bytes > 0) scratch.reserve(bytes);
    }
    run.shares_.drain(part, [&](std::size_t i) {
      thread.solve(i, scratch);
      return run.batch_.cost(i);
    });
  }

  Batch& batch_;
  Shares& shares_;
};

}  // namespace sm_batch
