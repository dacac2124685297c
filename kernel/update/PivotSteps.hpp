// Stage 2 of the update kernel: the pivot steps, which choose the order of
// the updates by the largest |denominator| and carry the y vectors of the
// updates not yet applied from one level to the next.
#pragma once

#include <cstdint>

#include "RoutePlan.hpp"
#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// Whether a chosen denominator is a break-down: zero, or of a magnitude
// below the threshold. A NaN is not.
inline bool breaksDown(double beta, double threshold) {
  return beta == 0.0 || (beta < 0.0 ? -beta : beta) < threshold;
}

// The denominator of update k at the level its vector in y has reached:
// y_k[c_k] + 1.
inline double denominatorOf(std::uint32_t k, const std::uint32_t* Updates_index,
                            const UpdateVectors& y) {
  return y.of(k)[Updates_index[k - 1] - 1] + 1.0;
}

// Stage 2's scratch: room for m * m values where carriesComponents(n, m)
// (none otherwise), and m pointers.
struct StepScratch {
  double* components;
  const double** chosen;
};

// Runs the steps l = 1 .. m-1 on the m vectors of y, in place, on the
// components first where plan.stepsOnComponents says so, plan being
// planRoute(n, m). p[0 .. m] comes in as 0, 1, .. m. On success p[1 .. m]
// is the order of the updates, and the vector of update p[l+1] holds
// y_{l,p[l+1]}, the vector of the l-th factor (0-based); the return value
// is 0. At a break-down of the denominator chosen at step l (breaksDown with
// `threshold`) it returns l: p[l] is then the update chosen, whose vector is
// still at level l-1, and the other vectors are partly carried.
std::uint32_t choosePivotsAndCarry(std::uint32_t n, std::uint32_t m,
                                   const std::uint32_t* Updates_index, std::uint32_t* p,
                                   const UpdateVectors& y, const RoutePlan& plan,
                                   const VectorSteps& steps, double threshold,
                                   const StepScratch& scratch);

}  // namespace sm_kernel
