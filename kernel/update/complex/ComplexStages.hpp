// The three stages of the complex update, each as ComplexUpdate's header
// comment in sherman_morrison_complex.h states it.
#pragma once

#include <cstdint>

#include "ComplexScratch.hpp"
#include "ComplexSteps.hpp"
#include "ComplexUpdate.hpp"

namespace sm_kernel {

// Stage 1: y_k = S^-1 u_k for k = 1 .. m, into scratch.y; the padding rows
// past n are +0.
void computeComplexInitialVectors(const ComplexCall& call, const ComplexScratch& scratch,
                                  const ComplexSteps& steps);

// Stage 1's two sums of every y_k alone, not yet joined: into
// scratch.sumsByRe and scratch.sumsByIm, which it points at sums placed
// within their cache lines as the first column of S^-1 is.
void sumComplexInitialVectors(const ComplexCall& call, const ComplexScratch& scratch,
                              const ComplexSteps& steps);

// Stage 2: the steps l = 1 .. m-1 on the vectors, in place. p[0 .. m] comes
// in as 0, 1, .. m. Returns 0 with p[1 .. m] the order of the updates and
// the vector of update p[l+1] at level l; or, at a break-down of the
// denominator chosen at step l, returns l with p[l] that update.
std::uint32_t chooseComplexPivotsAndCarry(const ComplexCall& call, const ComplexScratch& scratch,
                                          double threshold, const ComplexSteps& steps);

// Stage 3, first half: factor l (0-based) from the vector of update p[l+1],
// which is overwritten with its g; the factors' columns and denominators in
// scratch.factors. Two updates or more.
void prepareComplexFactors(const ComplexCall& call, const ComplexScratch& scratch);

// The same for one update, whose denominator d (not a break-down) is known,
// straight from stage 1's sums: its g, twice over, into scratch.gReRe and
// scratch.gImIm (placedAsColumns), scratch.factors[0] = {c, d}.
void prepareOneComplexFactor(const ComplexCall& call, const ComplexScratch& scratch,
                             const ComplexSteps& steps, Complex d);

// Stage 3, second half: each column of Slater_inv through every factor.
// Nothing in it can fail.
void applyComplexFactors(const ComplexCall& call, const ComplexScratch& scratch,
                         const ComplexSteps& steps);

}  // namespace sm_kernel
