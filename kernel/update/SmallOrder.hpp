// Several updates on a small matrix, where S^-1 and every y vector sit in the
// first- or second-level cache and a call's fixed costs weigh as much as its
// arithmetic: stage 1 as one product with all columns of S^-1 at once, and
// stage 3 as m rank-one passes over the whole matrix, without the blocked
// carry's pivot rows, groups and per-column bounds. One bound on the whole
// of S^-1, checked once the factors are known, proves the passes exact;
// where it does not hold, or a factor is not finite, the general stage 3
// takes the call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ColumnFactors.hpp"
#include "RoutePlan.hpp"
#include "UpdateInverse.hpp"
#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// Which sizes take this route: takesSmallOrderRoute (RoutePlan.hpp). Both
// stages below require it of call.n and call.m, and plan is planRoute of
// them.

// Stage 1: y.of(k) receives y_{0,k}[i] = sum over j ascending of
// S^-1(i, j) * u_k[j], from +0.0, as computeInitialVectors gives it, but
// without the column bounds. Returns
// the sum of the magnitudes of S^-1 in an order of its own: at least the
// largest of them, an infinity or NaN where S^-1 holds one.
double computeSmallOrderVectors(const UpdateCall& call, const UpdateVectors& y,
                                const RoutePlan& plan, const VectorSteps& steps);

// Stage 3, the factors as prepareFactors set them up and `measured` as
// computeSmallOrderVectors returned it: if every factor is finite and every
// element of S^-1 is within the bound that keeps all m passes finite,
// overwrites call.Slater_inv with F_m ... F_1 S^-1, bit for bit the dense
// product, and returns true. Otherwise returns false having written nothing, and the
// general stage 3 takes the call; columnBound (n values) then holds the bound
// on each column of S^-1 that applyFactors needs.
bool applySmallOrderFactors(const UpdateCall& call, const Factor* factors,
                            const FactorSummary& summary, double measured, double* columnBound,
                            const RoutePlan& plan, const VectorSteps& steps);

}  // namespace sm_kernel
