// Stage 2 of the update kernel: the pivot steps, which choose the order of
// the updates by the largest |denominator| and carry the y vectors of the
// updates not yet applied from one level to the next.
#pragma once

#include <cstdint>

#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// Runs the steps l = 1 .. m-1 on the m vectors of y, level by level in
// place. p[0 .. m] comes in as 0, 1, .. m and breakdown as m + 1 values
// +0.0. On success p[1 .. m] is the order of the updates, breakdown is all
// +0.0 again, and the vector of update p[l+1] holds y_{l,p[l+1]}, the vector
// of the l-th factor (0-based). Returns false at a break-down (a chosen
// denominator equal to zero); p and y are then partly done.
bool choosePivotsAndCarry(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                          std::uint32_t* p, double* breakdown, const UpdateVectors& y,
                          const VectorSteps& steps);

}  // namespace sm_kernel
