// The frame's storage requests and releases, with the signals held back while
// one is in progress, and the driver's arrays with their size checks.
#include "diagnostics/Storage.hpp"

#include <sys/mman.h>

#include <csignal>
#include <cstdlib>

#include "diagnostics/Diagnostics.hpp"

namespace {

constexpr unsigned kMessageNoMemory = 41;
constexpr unsigned kMessageSizeOverflow = 179;
constexpr int kMostRecurrences = 1000;

// Counts the RequestScopes alive rather than flagging one, because a handler that calls
// requestPages during an interrupted request nests a second scope.
volatile sig_atomic_t requestsInProgress = 0;
// One mark per signal number: a signal that arrives several times during a request is raised once
// afterwards.
volatile sig_atomic_t heldBack[NSIG] = {};
const void* volatile recurringPc = nullptr;
volatile sig_atomic_t recurrences = 0;

void raiseHeldBackSignals() noexcept {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (heldBack[signal] != 0) {
      // Cleared before the raise, so that a mark set anew while the signal is handled is not wiped
      // out.
      heldBack[signal] = 0;
      raise(signal);
    }
  }
}

// Marks a storage request or release in progress; the last one to finish
// raises what was held back meanwhile.
class RequestScope {
 public:
  RequestScope() noexcept { requestsInProgress = requestsInProgress + 1; }
  ~RequestScope() {
    // The count must drop first: at 0 holdBackSignal declines, so the signals raised below are not
    // just marked again.
    requestsInProgress = requestsInProgress - 1;
    if (requestsInProgress == 0) {
      recurringPc = nullptr;
      recurrences = 0;
      raiseHeldBackSignals();
    }
  }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
};

}  // namespace

void* requestStorage(std::size_t bytes) noexcept {
  RequestScope scope;
  // malloc(0) may return null, which allocateArray would report as message 41.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void releaseStorage(void* block) noexcept {
  RequestScope scope;
  std::free(block);
}

// Async-signal-safe.
void* requestPages(std::size_t bytes) noexcept {
  RequestScope scope;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// Async-signal-safe.
void releasePages(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  RequestScope scope;
  munmap(block, bytes);
}

void* allocateArray(std::initializer_list<std::int64_t> extents, std::size_t elementLength) {
  std::uint64_t bytes = elementLength;
  for (std::int64_t extent : extents) {
    // Extents {4, -2, 5} of 8-byte elements give 32, 0, 0 bytes, and requestStorage then asks for
    // one byte.
    const std::uint64_t count = extent > 0 ? static_cast<std::uint64_t>(extent) : 0;
    if (__builtin_mul_overflow(bytes, count, &bytes)) {
      reportDiagnostic(kMessageSizeOverflow);
      return nullptr;
    }
  }
  void* array = requestStorage(bytes);
  if (array == nullptr) reportDiagnostic(kMessageNoMemory);
  return array;
}

void releaseArray(void* array) noexcept { releaseStorage(array); }

// Async-signal-safe.
bool holdBackSignal(int signal, const void* faultPc) noexcept {
  if (requestsInProgress == 0 || signal <= 0 || signal >= NSIG) return false;
  if (faultPc != nullptr) {
    if (faultPc == recurringPc) {
      recurrences = recurrences + 1;
      // The first arrival at an address sets the count to 0, so the next 1000 are still held back
      // and the 1002nd arrival in a row is refused. A different address starts over; a null one is
      // held back uncounted.
      if (recurrences > kMostRecurrences) return false;
    } else {
      recurringPc = faultPc;
      recurrences = 0;
    }
  }
  heldBack[signal] = 1;
  return true;
}
