// The wrappers of open, write, close, fstat and getcwd; interrupted calls and
// short writes are retried here and nowhere else.
#include "common/SystemCalls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {
// A write that takes nothing and reports no error is repeated, but not for
// ever: after this many in a row the device is taken as failing.
constexpr int kMostFruitlessWrites = 64;

// A write to a pipe without a reader raises SIGPIPE, one past the file-size
// limit SIGXFSZ; by default either ends the process on the spot, before the
// diagnostic or the ending path could run. While a write is under way both
// are blocked, so the write fails with EPIPE or EFBIG like any other, and one
// that the write itself raised is discarded afterwards. The dispositions the
// process started with stay in place for signals sent from outside.
// Async-signal-safe.
class WriteSignalsHeld {
 public:
  WriteSignalsHeld() noexcept {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    sigaddset(&held_, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &held_, &previousMask_);
    // Already blocked by the caller, one may be pending from before: that
    // one is not the write's to discard.
    sigemptyset(&pendingBefore_);
    if (sigismember(&previousMask_, SIGPIPE) == 1 || sigismember(&previousMask_, SIGXFSZ) == 1)
      sigpending(&pendingBefore_);
  }
  ~WriteSignalsHeld() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    discardIfRaised(SIGPIPE, pending);
    discardIfRaised(SIGXFSZ, pending);
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  WriteSignalsHeld(const WriteSignalsHeld&) = delete;
  WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

 private:
  // Ignoring a pending signal discards it; the disposition is put back at
  // once.
  void discardIfRaised(int signal, const sigset_t& pending) const noexcept {
    if (sigismember(&pending, signal) != 1 || sigismember(&pendingBefore_, signal) == 1) return;
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(signal, &ignore, &previous) == 0) sigaction(signal, &previous, nullptr);
  }

  sigset_t held_;
  sigset_t previousMask_;
  sigset_t pendingBefore_;
};

}  // namespace

// Async-signal-safe.
int openFile(const char* path, int flags, mode_t mode, int& descriptor) noexcept {
  for (;;) {
    const int result = ::open(path, flags, mode);
    if (result >= 0) {
      descriptor = result;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// Async-signal-safe.
int openWithoutWaiting(const char* path, int flags, mode_t mode, int& descriptor) noexcept {
  const int error = openFile(path, flags | O_NONBLOCK, mode, descriptor);
  if (error != 0) return error;
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status != -1) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  return 0;
}

// Async-signal-safe.
int writeAll(int descriptor, const char* bytes, std::size_t count) noexcept {
  const WriteSignalsHeld held;
  int fruitlessWrites = 0;
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) {
      if (++fruitlessWrites >= kMostFruitlessWrites) return EIO;
      continue;
    }
    fruitlessWrites = 0;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Async-signal-safe.
int closeFile(int descriptor) noexcept {
  // Linux releases the descriptor even when close is interrupted, so a retry
  // could close a file opened meanwhile; the data was handed over already.
  if (::close(descriptor) == 0 || errno == EINTR) return 0;
  return errno;
}

// Async-signal-safe.
int statFile(int descriptor, struct stat& status) noexcept {
  return ::fstat(descriptor, &status) == 0 ? 0 : errno;
}

// Async-signal-safe.
int filePosition(int descriptor, off_t& position) noexcept {
  const off_t result = ::lseek(descriptor, 0, SEEK_CUR);
  if (result < 0) return errno;
  position = result;
  return 0;
}

// Async-signal-safe.
int cutFile(int descriptor, off_t length) noexcept {
  for (;;) {
    if (::ftruncate(descriptor, length) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Async-signal-safe.
bool isDescriptorOpen(int descriptor) noexcept {
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

int currentDirectory(char* buffer, std::size_t size) noexcept {
  return ::getcwd(buffer, size) != nullptr ? 0 : errno;
}
