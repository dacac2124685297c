// Test-only replacement of the global allocation functions of the test
// executable. The kernel's shared library resolves operator new[] (plain and
// nothrow) to it, so a test can make any one storage request inside the
// kernel fail.
#pragma once

#include <cstdint>

namespace failing_allocation {

// The next `count` requests succeed; the one after throws std::bad_alloc (a
// nothrow request gets null), and so does every later one until neverFail().
void failAfter(std::uint64_t count);
void neverFail();

// Requests met since the start of the process.
std::uint64_t requestsMet();
// Blocks obtained and not yet released.
std::int64_t liveBlocks();

}  // namespace failing_allocation
