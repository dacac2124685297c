// The inputs one benchmark case runs on, the same for every method: a
// well-conditioned matrix, its inverse, m column updates and what they make.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The clean input, or the same with one thing changed.
enum class InputKind {
  Clean,
  NaNInInverse,         // one element of S^-1 a NaN
  InfinityInInverse,    // one element of S^-1 an infinity
  InfiniteUpdate,       // one component of one update an infinity
  ZeroLastDenominator,  // one update whose denominator is exactly zero, hence applied last
};

struct Problem {
  std::uint32_t n = 0, m = 0;
  std::vector<double> S_inv;                 // n x n, column-major
  std::vector<double> A;                     // S with the updates applied (clean input only)
  std::vector<double> Updates;               // n x m, column k - 1 is u_k
  std::vector<std::uint32_t> Updates_index;  // m distinct 1-based columns
  std::vector<std::uint32_t> order;          // 0-based updates, in the order the kernel applies them
  std::vector<double> expected;              // MaponiA3's result (clean input only)
};

// The problem of order n with m updates, built from a fixed seed the first
// time it is asked for and kept for the rest of the run (the cases of all
// sizes may come in any order).
const Problem& problemFor(std::uint32_t n, std::uint32_t m, InputKind input = InputKind::Clean);

}  // namespace bench
