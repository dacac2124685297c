// The smallest orders in one pass of their own: S^-1 u_k, the pivot steps,
// the factors and the product with S^-1 in one function of the vector build
// for each order (TinyOrderLoops.hpp), in one small block of scratch, with
// no scratch layout and no calls from stage to stage. A call of this size
// spent as long in the general stages' bookkeeping as in their arithmetic;
// here the order is a constant of the code, so every loop over the rows is
// unrolled over whole registers.
//
// Every sum, every quotient and every choice is the general stages' own, in
// the same order: the results, the break-down record and the ratio carry
// their bits. Where the data leave the common case (a factor that is not
// finite, a zero or NaN denominator that is never tested, an S^-1 past the
// bound that keeps every pass finite), nothing has been written and the
// other routes take the whole call.
#pragma once

#include <cstdint>

#include "UpdateInverse.hpp"

namespace sm_kernel {

// Which sizes take this route: takesTinyOrderRoute (RoutePlan.hpp); the
// call requires it of call.n and call.m. `scratch` holds
// tinyOrderScratchBytes(n, m) bytes (TinyOrderSteps.hpp), at any alignment;
// scratchBytes(n, m) is never less (ScratchBlock.hpp).
//
// Returns true when the call is complete: on success Slater_inv holds the
// updated inverse, *ratio (when not null) the ratio, and *result is {0, 0};
// at a break-down *result is what updateInverse returns, Slater_inv and
// *ratio untouched. Returns false, having written nothing but the scratch,
// when the other routes must take the call.
bool updateTinyOrder(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio,
                     void* scratch, Breakdown* result);

}  // namespace sm_kernel
