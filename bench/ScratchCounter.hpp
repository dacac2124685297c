// The bytes obtained through operator new in this process: the benchmark
// binary replaces the global allocation functions, and the kernel's shared
// library resolves its own requests to them, so the peak scratch of one call
// can be read off.
#pragma once

#include <cstddef>

namespace scratch_counter {

// Starts a measurement: the peak is set to what is in use now.
void start();
// The most bytes in use at once since start(), beyond what was in use then.
std::size_t peakSinceStart();

}  // namespace scratch_counter
