// How a thread of the batch waits for another: it spins for a while, since
// the next batch of a simulation's step usually follows within
// microseconds, then sleeps on a futex. OMP_WAIT_POLICY sets the while, as
// it does for OpenMP's own threads: passive, no spin; active, a long one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace sm_batch {

// The spin before sleeping, from OMP_WAIT_POLICY; read once.
std::chrono::nanoseconds spinBudget() noexcept;

// A word one thread waits on and another changes. The changer makes a
// system call only when the waiter has gone to sleep.
class WaitWord {
 public:
  std::uint32_t load() const noexcept { return value_.load(std::memory_order_seq_cst); }
  void store(std::uint32_t value) noexcept;
  // Returns the value before.
  std::uint32_t add(std::uint32_t step) noexcept;

  // A change in two halves, for a thread that changes many words, each with
  // one other thread watching it: raise() every word, one
  // std::atomic_thread_fence(std::memory_order_seq_cst), then
  // wakeIfAsleep() every word. The raises reach their watchers together,
  // where add() would wait for each word's cache line in turn. Only for a
  // word that no other thread changes meanwhile.
  void raise() noexcept {
    value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void wakeIfAsleep() noexcept;

  // Waits until the word no longer holds `old`; returns what it holds then.
  std::uint32_t awaitChange(std::uint32_t old) noexcept;
  // Waits until the word holds 0.
  void awaitZero() noexcept;

 private:
  void wakeSleepers() noexcept;
  void sleepWhile(std::uint32_t old) noexcept;
  std::atomic<std::uint32_t> value_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace sm_batch
