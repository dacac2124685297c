// What the vector builds' pass for the tiniest orders takes and gives: the
// whole update of one inverse of order n <= kTinyOrderRoom with at most
// kTinyOrderRoom updates, in one function a build and an order
// (TinyOrderLoops.hpp; the update layer's TinyOrder.hpp says when it runs).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm_kernel {

// The largest order and the most updates the pass has room for.
inline constexpr std::uint32_t kTinyOrderRoom = 16;

// The bytes of scratch the pass of order n with m updates takes, at any
// alignment: the m vectors (and, where n is not a whole count of registers
// of every build, a copy of S^-1), each n values rounded up to the widest
// build's register of eight, the order of the updates and their columns.
constexpr std::size_t tinyOrderScratchBytes(std::uint32_t n, std::uint32_t m) {
  const std::size_t padded = (std::size_t{n} + 7) / 8 * 8;
  const std::size_t copy = n % 8 == 0 ? 0 : std::size_t{n} * padded;
  const std::size_t indices = 2 * std::size_t{m} + 1;
  return (copy + std::size_t{m} * padded) * sizeof(double) + indices * sizeof(std::uint32_t) + 64;
}

// One call: S^-1 of order n (the order is the pass's own), its columns
// Slater_inv_ld values apart; m updates, Updates_ld apart, of the columns
// Updates_index (1 .. n); the break-down rule (breaksDown with threshold,
// the last denominator too where testLast); tinyOrderScratchBytes(n, m)
// bytes of scratch, whose content on entry does not matter.
struct TinyProblem {
  double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
  double threshold;
  bool testLast;
  void* scratch;
};

enum class TinyOutcome : std::uint8_t {
  Updated,    // Slater_inv holds the updated inverse
  BrokeDown,  // Slater_inv untouched
  GivenBack,  // Slater_inv untouched: the data need the general stages
};

struct TinyResult {
  TinyOutcome outcome;
  std::uint32_t update;                   // BrokeDown: the update, 1-based,
  double denominator;                     // and its denominator
  double denominators[kTinyOrderRoom];    // Updated: the m denominators in the order applied
};

// updateTinyOrder[n - 1] of a build: the pass of order n.
using TinyOrderPass = void (*)(const TinyProblem& problem, TinyResult& result);

}  // namespace sm_kernel
