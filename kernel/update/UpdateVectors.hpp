// The y vectors of the update kernel: one vector of n values per update, all
// in one block. Each starts an odd number of 64-byte lines after the one
// before, so that the same rows of several vectors, read side by side, fall
// in different cache sets (at a stride of a power of two they would compete
// for the same few).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm_kernel {

// Returns the distance in doubles from one vector of n values to the next:
// n rounded up to whole lines of 8 doubles, the count of lines made odd.
constexpr std::uint32_t vectorStride(std::uint32_t n) { return 8 * (((n + 7) / 8) | 1); }

struct UpdateVectors {
  double* values;        // m * stride values
  std::uint32_t stride;  // vectorStride(n)

  // The vector of update k (1-based); components 0-based.
  double* of(std::uint32_t k) const { return values + std::size_t{k - 1} * stride; }
};

}  // namespace sm_kernel
