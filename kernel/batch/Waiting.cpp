#include "Waiting.hpp"

#include <linux/futex.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace sm_batch {
namespace {

// Long enough to span the caller's own work between the two batches of a
// step, short enough that threads asleep between steps cost nothing.
constexpr std::chrono::microseconds kDefaultSpin{1000};
constexpr std::chrono::milliseconds kActiveSpin{100};

// True as soon as ready(), false once the budget is spent.
template <class Ready>
bool spinUntil(Ready ready) noexcept {
  if (spinBudget().count() == 0) return ready();
  return sm_batch::spinUntil(ready, spinDeadline());
}

std::chrono::nanoseconds budgetFromEnvironment() noexcept {
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  if (policy != nullptr && strcasecmp(policy, "passive") == 0) return std::chrono::nanoseconds(0);
  if (policy != nullptr && strcasecmp(policy, "active") == 0) return kActiveSpin;
  return kDefaultSpin;
}

// The futex calls on the word of a std::atomic<uint32_t>, its only member.
// Called directly rather than through std::atomic's wait and notify, whose
// instantiations the C++ library would export from ours.
std::uint32_t* address(std::atomic<std::uint32_t>& word) noexcept {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<std::uint32_t*>(&word);
}

}  // namespace

std::chrono::nanoseconds spinBudget() noexcept {
  static const std::chrono::nanoseconds budget = budgetFromEnvironment();
  return budget;
}

// The changer's store and its look at sleepers_, and the sleeper's count
// in sleepers_ and its look at the value, are sequentially consistent:
// either the changer sees the sleeper, or the sleeper sees the change (and
// the futex itself refuses to sleep on a value that has changed).
void WaitWord::store(std::uint32_t value) noexcept {
  value_.store(value, std::memory_order_seq_cst);
  wakeSleepers();
}

std::uint32_t WaitWord::add(std::uint32_t step) noexcept {
  const std::uint32_t before = value_.fetch_add(step, std::memory_order_seq_cst);
  wakeSleepers();
  return before;
}

void WaitWord::wakeSleepers() noexcept {
  if (sleepers_.load(std::memory_order_seq_cst) != 0)
    syscall(SYS_futex, address(value_), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void WaitWord::sleepWhile(std::uint32_t old) noexcept {
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  if (value_.load(std::memory_order_seq_cst) == old)
    syscall(SYS_futex, address(value_), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

void WaitWord::awaitZero() noexcept {
  std::uint32_t now = 0;
  if (spinUntil([&] { return (now = load()) == 0; })) return;
  while (now != 0) {
    sleepWhile(now);
    now = load();
  }
}

}  // namespace sm_batch
