// The wrappers of open, write, close, fstat and getcwd; interrupted calls and
// short writes are retried here and nowhere else.
#include "common/SystemCalls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// A write that takes nothing and reports no error is repeated, but not for
// ever: after this many in a row the device is taken as failing.
constexpr int kMostFruitlessWrites = 64;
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
int writeAll(int descriptor, const char* bytes, std::size_t count) noexcept {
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
bool isDescriptorOpen(int descriptor) noexcept {
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

int currentDirectory(char* buffer, std::size_t size) noexcept {
  return ::getcwd(buffer, size) != nullptr ? 0 : errno;
}
