// The determinant ratio of an update without the update: the status, the
// failure and the ratio that updateInverse would give for the same call, bit
// for bit, from the inverse read only. It needs the components of the
// vectors y_{0,k} = S^-1 u_k at the updated columns alone, an m x m matrix,
// and the pivot steps on them: O(m^2 n + m^3) operations, where the update
// takes O(m n^2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "UpdateInverse.hpp"
#include "sherman_morrison.h"

namespace sm_kernel {

// One call's arrays, as UpdateCall holds them, the inverse only read.
struct RatioCall {
  const double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t n, m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
};

// The scratch of ratioOnly, in doubles: the m x m components and the
// order of the updates beside them.
std::size_t ratioScratchValues(std::uint32_t m);

// What updateInverse(call, {threshold, true}, ratio) returns for the same
// arrays, and the same *ratio on success (ratio may be null), with nothing
// written but `scratch` (ratioScratchValues(call.m) doubles) and *ratio.
//
// Why the bits agree: every denominator the update tests or multiplies into
// its ratio is a component y_{l,k}[c_q] + 1.0 of a vector at an updated
// column, and those components go through the same operations in the same
// order whether or not the rest of the vector is computed: stage 1's sum
// over j ascending from +0.0, then at each pivot step the search with a
// strict "greater than" from +0.0, the swap, alpha = y[c] / beta and
// y - alpha * y' as written. Where the update itself keeps the components
// apart (its steps on components) it does the same.
Breakdown ratioOnly(const RatioCall& call, double threshold, SM_DeterminantRatio* ratio,
                    double* scratch);

}  // namespace sm_kernel
