// The problems of a batch cut into one share a thread: consecutive runs of
// about equal estimated time, share t to thread t. The cut depends only on
// the problems' sizes, the number of threads and what the threads showed of
// their speed, so a batch called again on the same population gives every
// thread the same problems as before, and their arrays are still in its
// caches. A thread done with its own share takes what is left of the
// others', one problem at a time, so a batch whose estimates are off, or a
// thread held up by the machine, still balances; and the next cut gives
// each thread as much as it did this time (a thread that shares its core
// with another program gets less), so that the problems that moved stay
// where they went instead of moving again at every call.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace sm_batch {

class Shares {
 public:
  // Room for `parts` shares; false, with the room as it was, when the
  // storage cannot be had.
  bool reserve(unsigned parts) noexcept;
  unsigned capacity() const noexcept { return capacity_; }

  // Cuts items 0 .. count - 1 into `parts` consecutive runs (parts <=
  // capacity()): share t ends at the first item where the running sum of
  // cost(i) reaches the part of the total that the weights of threads 0 .. t
  // make of all `parts` weights. Runs on the calling thread before any
  // thread takes an item.
  template <class Cost>
  void divide(std::size_t count, unsigned parts, Cost cost) noexcept {
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) total += cost(i);
    cut(count, parts, [&](std::size_t i) { return cost(i); }, total);
  }
  // The same for items of one cost, without a look at each.
  void divideEvenly(std::size_t count, unsigned parts) noexcept;

  // Share `part` as cut: items first(part) .. end(part) - 1.
  std::size_t first(unsigned part) const noexcept { return shares_[part].first; }
  std::size_t end(unsigned part) const noexcept { return shares_[part].end; }

  // Calls work(i) for every item of share `part`, in order, then for what
  // the other threads have not yet taken of theirs; work returns the item's
  // cost, which is summed as what thread `part` did.
  template <class Work>
  void drain(unsigned part, Work work) noexcept {
    double done = 0.0;
    // Its own share in claims of a quarter of what is left, at least a few
    // items (few atomic steps, each of which costs a trip for the cache line
    // once another thread has looked at the share), so that a thread held
    // up by the machine keeps at most a quarter of its share from the
    // others; the others' shares one item at a time.
    for (unsigned k = 0; k < parts_; ++k) {
      Share& share = shares_[(part + k) % parts_];
      // The bounds are read once: the share's line moves to whichever
      // thread claims from it, and a read after each claim would fetch it
      // back.
      const std::size_t end = share.end;
      // Another thread's share is looked at before it is claimed from: an
      // empty one is left alone, in its owner's cache.
      if (k > 0 && share.next.load(std::memory_order_relaxed) >= end) continue;
      std::size_t left = end - share.first;  // at most
      for (;;) {
        const std::size_t claim = k > 0 ? 1 : left / 4 > kOwnClaim ? left / 4 : kOwnClaim;
        std::size_t i = share.take(claim);
        if (i >= end) break;
        const std::size_t last = i + claim < end ? i + claim : end;
        for (; i < last; ++i) done += work(i);
        left = end - last;
      }
    }
    shares_[part].done = done;
  }

  // After every thread has drained: moves each thread's weight toward the
  // part of the work it did. A thread that did exactly its share keeps its
  // weight.
  void learn() noexcept;

  // Every thread's weight back to 1 (an even cut).
  void forget() noexcept;

 private:
  template <class Cost>
  void cut(std::size_t count, unsigned parts, Cost cost, double total) noexcept {
    double sum = 0.0;
    cutAt(count, parts, [&](std::size_t item, double fraction) {
      const double bound = total * fraction;
      while (item < count && sum + cost(item) <= bound) sum += cost(item++);
      return item;
    });
  }

  // Cuts items 0 .. count - 1 into `parts` consecutive shares: share t,
  // which starts at `item`, ends at endAt(item, fraction), where fraction is
  // the part of all the weights that those of threads 0 .. t make; the last
  // share ends at count.
  template <class EndAt>
  void cutAt(std::size_t count, unsigned parts, EndAt endAt) noexcept {
    double weights = 0.0;
    for (unsigned t = 0; t < parts; ++t) weights += weights_[t];
    parts_ = parts;
    double weightsUpTo = 0.0;
    std::size_t item = 0;
    for (unsigned t = 0; t < parts; ++t) {
      Share& share = shares_[t];
      share.first = item;
      share.next.store(item, std::memory_order_relaxed);
      share.done = 0.0;
      weightsUpTo += weights_[t];
      item = t + 1 == parts ? count : endAt(item, weightsUpTo / weights);
      share.end = item;
    }
  }

  // Its own cache line each: every thread takes from its own share without
  // touching the others' until it steals.
  struct alignas(64) Share {
    std::atomic<std::size_t> next{0};
    std::size_t first = 0, end = 0;
    double done = 0.0;  // by the thread of the same number, in the last run
    std::size_t take(std::size_t claim) noexcept {
      return next.fetch_add(claim, std::memory_order_relaxed);
    }
  };
  static constexpr std::size_t kOwnClaim = 4;
  std::unique_ptr<Share[]> shares_;
  std::unique_ptr<double[]> weights_;  // a thread's speed, as it showed
  unsigned capacity_ = 0;
  unsigned parts_ = 0;
};

}  // namespace sm_batch
