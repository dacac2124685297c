// The determinant ratio of a complex update without the update: the status,
// the failure and the ratio that updateComplexInverse would give for the
// same call, bit for bit, from the inverse read only. It needs the
// components of the vectors y_{0,k} = S^-1 u_k at the updated columns alone,
// an m x m complex matrix, and the pivot steps on them: O(m^2 n + m^3)
// complex operations, where the update takes O(m n^2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComplexUpdate.hpp"
#include "sherman_morrison_complex.h"

namespace sm_kernel {

// One call's arrays, interleaved (re, im) as ComplexCall holds them, the
// inverse only read.
struct ComplexRatioCall {
  const double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t n, m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
};

// The scratch of complexRatioOnly, in doubles: the m x m complex components
// and the order of the updates beside them.
std::size_t complexRatioScratchValues(std::uint32_t m);

// What updateComplexInverse(call, threshold, ratio) returns for the same
// arrays, and the same *ratio on success (ratio may be null), with nothing
// written but `scratch` (complexRatioScratchValues(call.m) doubles) and
// *ratio.
//
// Why the bits agree: every denominator the update tests or multiplies into
// its ratio is a component y_{l,k}[c_k] + 1 of a vector at an updated
// column, and the components at those columns go through the same
// operations in the same order whether or not the rest of each vector is
// computed: stage 1's two sums over j ascending from +0 + 0i and their
// join, then at each pivot step the search by magnitude with a strict
// "greater than" from +0, the swap, alpha = quotient(y[c], divisorOf(beta))
// and y - product(alpha, y') as ComplexArithmetic.hpp writes them.
ComplexBreakdown complexRatioOnly(const ComplexRatioCall& call, double threshold,
                                  SM_ComplexDeterminantRatio* ratio, double* scratch);

}  // namespace sm_kernel
