// The whole complex update of one inverse, shared by the complex entries:
// the three stages on the caller's arrays, in scratch laid out in one block,
// under a threshold that every chosen denominator is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComplexArithmetic.hpp"
#include "sherman_morrison_complex.h"

namespace sm_kernel {

// One complex update's arrays, interleaved (re, im): Slater_inv n x n and
// Updates n x m, column-major, columns Slater_inv_ld and Updates_ld complex
// values apart (each at least n); Updates_index m columns in 1 .. n.
struct ComplexCall {
  double* Slater_inv;
  std::size_t Slater_inv_ld;
  std::uint32_t n, m;
  const double* Updates;
  std::size_t Updates_ld;
  const std::uint32_t* Updates_index;
};

// The update whose denominator broke down (1-based, the caller's
// numbering) and that denominator; update 0 when none did.
struct ComplexBreakdown {
  std::uint32_t update;
  Complex denominator;
};

// The bytes of scratch for order n and m updates, at any alignment.
// Requires n * n and n * m to fit in 32 bits and m <= 2^26.
std::size_t complexScratchBytes(std::uint32_t n, std::uint32_t m);

// Overwrites call.Slater_inv with the updated inverse and returns update 0;
// or, at a break-down (every denominator tested against `threshold`,
// breaksDown), returns it with Slater_inv untouched. ratio, when not null,
// receives det(S_new) / det(S) on success. The scratch is `workspace`, of
// complexScratchBytes(n, m) bytes at any alignment; nothing is requested
// and nothing throws.
ComplexBreakdown updateComplexInverseIn(const ComplexCall& call, double threshold,
                                        SM_ComplexDeterminantRatio* ratio, void* workspace);

// The same with the scratch from the free store, released on return; a
// request that cannot be met throws std::bad_alloc, Slater_inv untouched.
ComplexBreakdown updateComplexInverse(const ComplexCall& call, double threshold,
                                      SM_ComplexDeterminantRatio* ratio);

}  // namespace sm_kernel
