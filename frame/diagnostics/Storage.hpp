// Storage requests of the frame: the driver's arrays and the buffers of the
// units and of the diagnostics. A fatal signal that arrives while a request or
// release is in progress is held back and raised again once it has finished,
// so the handler never runs inside the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// A block of `bytes` from the free store, or null when it cannot be had.
void* requestStorage(std::size_t bytes) noexcept;
void releaseStorage(void* block) noexcept;

// Page-backed blocks for code that may run inside a signal handler.
// Async-signal-safe.
void* requestPages(std::size_t bytes) noexcept;
void releasePages(void* block, std::size_t bytes) noexcept;

// Storage for a driver array with the given extents (a count that is not
// positive counts as 0) of `elementLength` bytes each. A byte size that
// overflows 64 bits ends the run with message 179, storage that cannot be had
// with message 41.
void* allocateArray(std::initializer_list<std::int64_t> extents, std::size_t elementLength);
void releaseArray(void* array) noexcept;

// For the fatal-signal handler: true when `signal` arrived inside a storage
// request and is held back (the request raises it again when it ends). A fault
// recurring at `faultPc` is held back until it has recurred more than 1000
// times. Async-signal-safe.
bool holdBackSignal(int signal, const void* faultPc) noexcept;
