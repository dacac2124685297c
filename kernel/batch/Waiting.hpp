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

inline void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until ready() or `deadline`; returns whether ready(). For a
// thread that keeps one deadline over several waits.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::steady_clock::time_point deadline) noexcept {
  for (unsigned round = 1;; ++round) {
    if (ready()) return true;
    pause();
    if (round % 128 == 0 && std::chrono::steady_clock::now() > deadline) return ready();
  }
}

// When a spin that starts now ends.
inline std::chrono::steady_clock::time_point spinDeadline() noexcept {
  return std::chrono::steady_clock::now() + spinBudget();
}

// A word one thread waits on and another changes. The changer makes a
// system call only when the waiter has gone to sleep.
class WaitWord {
 public:
  std::uint32_t load() const noexcept { return value_.load(std::memory_order_seq_cst); }
  void store(std::uint32_t value) noexcept;
  // Returns the value before.
  std::uint32_t add(std::uint32_t step) noexcept;

  // Sleeps until the word no longer holds `old`, a wake-up, a signal, or
  // spuriously, without spinning first: the caller looks again.
  void sleepWhile(std::uint32_t old) noexcept;
  // Waits until the word holds 0.
  void awaitZero() noexcept;

 private:
  void wakeSleepers() noexcept;
  std::atomic<std::uint32_t> value_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace sm_batch
