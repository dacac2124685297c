// The problems of a batch cut into one share a thread: consecutive runs of
// about equal estimated cost, share t to thread t. The cut depends only on
// the problems' sizes and the number of threads, so a batch called again on
// the same population gives every thread the same problems as before, and
// their arrays are still in its caches. A thread done with its own share
// takes what is left of the others', one problem at a time, so a batch whose
// estimates are off, or a thread held up by the machine, still balances.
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
  // capacity()), share t ending at the first item where the running sum of
  // cost(i) reaches t + 1 parts of the total. Runs on the calling thread
  // before any thread takes an item.
  template <class Cost>
  void divide(std::size_t count, unsigned parts, Cost cost) noexcept {
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) total += cost(i);
    parts_ = parts;
    double sum = 0.0;
    std::size_t item = 0;
    for (unsigned t = 0; t < parts; ++t) {
      shares_[t].first = item;
      shares_[t].next.store(item, std::memory_order_relaxed);
      const double bound = total * (t + 1) / parts;
      while (item < count && (t + 1 == parts || sum + cost(item) <= bound)) sum += cost(item++);
      shares_[t].end = item;
    }
  }

  // Share `part` as cut: items first(part) .. end(part) - 1.
  std::size_t first(unsigned part) const noexcept { return shares_[part].first; }
  std::size_t end(unsigned part) const noexcept { return shares_[part].end; }

  // Calls work(i) for every item of share `part`, in order, then for what
  // the other threads have not yet taken of theirs.
  template <class Work>
  void drain(unsigned part, Work work) noexcept {
    for (unsigned k = 0; k < parts_; ++k) {
      Share& share = shares_[(part + k) % parts_];
      for (std::size_t i = share.take(); i < share.end; i = share.take()) work(i);
    }
  }

 private:
  // Its own cache line each: every thread takes from its own share without
  // touching the others' until it steals.
  struct alignas(64) Share {
    std::atomic<std::size_t> next{0};
    std::size_t first = 0, end = 0;
    std::size_t take() noexcept { return next.fetch_add(1, std::memory_order_relaxed); }
  };
  std::unique_ptr<Share[]> shares_;
  unsigned capacity_ = 0;
  unsigned parts_ = 0;
};

}  // namespace sm_batch
