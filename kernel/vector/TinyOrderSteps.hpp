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

// One call: S^-1 of order n (the order is the pass's own), its columns
// Slater_inv_ld values apart; m updates, Updates_ld apart, of the columns
// Updates_index (1 .. n); the break-down rule (breaksDown with threshold,
// the last denominator too where testLast).
struct TinyProblem {
  double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
  double threshold;
  bool testLast;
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
