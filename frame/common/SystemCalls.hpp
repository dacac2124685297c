// The frame's one door to the file system calls. Each wrapper calls the C
// library's own function (so that a preloaded library can stand in for it),
// retries what an interruption by a signal cut short, and gives back the
// error number instead of leaving it in errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// open(2). On success stores the descriptor in `descriptor` and returns 0;
// otherwise returns the error number. Async-signal-safe.
int openFile(const char* path, int flags, mode_t mode, int& descriptor) noexcept;

// openFile for a file to write to that may be a fifo: a fifo without a
// reader is refused (ENXIO) instead of waited on; once open, writes wait as
// usual. Async-signal-safe.
int openWithoutWaiting(const char* path, int flags, mode_t mode, int& descriptor) noexcept;

// Writes all `count` bytes, repeating the call for any part not yet taken and
// after EINTR. Returns 0 or the error number of the call that failed: a pipe
// without a reader gives EPIPE and the file-size limit EFBIG, without the
// SIGPIPE or SIGXFSZ that would end the process. Async-signal-safe.
int writeAll(int descriptor, const char* bytes, std::size_t count) noexcept;

// close(2). Returns 0 or the error number; the descriptor is gone either way.
// Async-signal-safe.
int closeFile(int descriptor) noexcept;

// fstat(2). Returns 0 or the error number. Async-signal-safe.
int statFile(int descriptor, struct stat& status) noexcept;

// The file's current position, as lseek(2) gives it. Returns 0 or the error
// number (ESPIPE for a pipe or a terminal). Async-signal-safe.
int filePosition(int descriptor, off_t& position) noexcept;

// ftruncate(2): cuts the file to `length` bytes. Returns 0 or the error
// number. Async-signal-safe.
int cutFile(int descriptor, off_t length) noexcept;

// True when `descriptor` stands for an open file. Async-signal-safe.
bool isDescriptorOpen(int descriptor) noexcept;

// getcwd(3) into `buffer`. Returns 0 or the error number (ERANGE when the
// name does not fit).
int currentDirectory(char* buffer, std::size_t size) noexcept;
