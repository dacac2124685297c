// One update (m = 1, the usual call of programs that move one column at a
// time), up to a matrix of 32 MiB: y = S^-1 u, one factor and one pass over the
// columns, without the bookkeeping that the general stages need for many
// factors and for infinities and NaNs. It reads S^-1 once for y and once
// more as it writes the result, as dgemv and dger do.
#pragma once

#include <cstdint>

#include "UpdateInverse.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// For call.m == 1 and 1 <= call.n (the orders it serves are in
// RoutePlan.hpp): computes y = S^-1 u in `y` (call.n
// values). If the factor is clean (a denominator other than zero, every y[i]
// finite), runs the update and returns true with *result set: a break-down
// under `rule`, with Slater_inv untouched, or the new inverse in Slater_inv
// and the ratio in *ratio (when not null). Otherwise returns false having
// written nothing but y, and the general stages take the call; this is so
// whenever S^-1 or u holds an infinity or a NaN.
bool updateSingle(const UpdateCall& call, BreakdownRule rule, SM_DeterminantRatio* ratio, double* y,
                  const VectorSteps& steps, Breakdown* result);

}  // namespace sm_kernel
