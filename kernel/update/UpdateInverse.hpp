// The whole update of one inverse, shared by the entries: the three stages
// on the caller's arrays, with the scratch they need, under a rule that says
// which denominators break the update down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sherman_morrison.h"

namespace sm_kernel {

// One update's arrays, as the entries describe them: Slater_inv n x n and
// Updates n x m, column-major, their columns Slater_inv_ld and Updates_ld
// values apart (each at least n); Updates_index m columns in 1 .. n.
struct UpdateCall {
  double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t n, m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
};

// Which chosen denominators are tested, against which threshold (see
// breaksDown in PivotSteps.hpp).
struct BreakdownRule {
  double threshold;
  bool testLast;  // the last update's denominator as well
};

// MaponiA3's rule: an exact zero at a pivot step; the last denominator is
// not tested.
inline constexpr BreakdownRule kZeroAtPivotSteps{0.0, false};

// The update whose denominator broke down (1-based, the caller's numbering),
// and that denominator; update 0 when none did.
struct Breakdown {
  std::uint32_t update;
  double denominator;
};

// Overwrites call.Slater_inv with the updated inverse and returns {0, 0}; or,
// at a break-down, returns it with Slater_inv untouched. ratio, when not
// null, receives det(S_new) / det(S) on success. The scratch is obtained in
// one request before anything is computed and released on return (a tiny
// order requests its pass's scratch first, and one update its vector alone,
// and the whole block only where they fall back on the general stages, what
// they took released before); a request
// that cannot be met throws std::bad_alloc, with Slater_inv untouched.
// Nothing else throws, and nothing is written anywhere but Slater_inv and
// ratio.
Breakdown updateInverse(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio);

// The same in the caller's workspace, which holds scratchBytes(n, m) bytes
// (ScratchBlock.hpp) at any alignment: it requests no storage, and nothing
// in it throws.
Breakdown updateInverseIn(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio,
                          void* workspace);

// updateInverseIn on the routes that a tiny order (TinyOrder.hpp) falls
// back on, never in the tiny order's own pass: what that pass is tested
// against.
Breakdown updateInverseInWithoutTinyOrder(const UpdateCall& call, BreakdownRule rule,
                                          SM_DeterminantRatio* ratio, void* workspace);

}  // namespace sm_kernel
