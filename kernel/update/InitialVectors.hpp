// Stage 1 of the update kernel: y_{0,k} = S^-1 u_k for every update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RoutePlan.hpp"
#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// Stage 1 packs S^-1 into scratch kBlockRows rows (or all n, rounded up to
// whole micro-panels, if fewer) by kPanelDepth columns (or n) at a time;
// panelCopySize(n) is the room that takes.
inline constexpr std::uint32_t kBlockRows = 512;
inline constexpr std::uint32_t kPanelDepth = 32;
constexpr std::uint32_t panelCopySize(std::uint32_t n) {
  const std::uint32_t rows = (n < kBlockRows ? n : kBlockRows) + kMicroRows - 1;
  return rows / kMicroRows * kMicroRows * (n < kPanelDepth ? n : kPanelDepth);
}

// y.of(k) receives y_{0,k} for k = 1 .. m (and, past n, up to a whole
// micro-panel of values of no meaning):
// y_{0,k}[i] = sum over j ascending of S^-1(i, j) * u_k[j], from +0.0.
// Slater_inv is n x n and Updates n x m, both column-major, their columns
// Slater_inv_ld and Updates_ld values apart (each at least n). panelCopy holds
// panelCopySize(n) values. columnBound[j] receives the sum of the magnitudes
// in column j of S^-1 in an order of its own (with one or two updates, that
// of the few columns read together with it): at least its largest magnitude,
// and an infinity or NaN if the column holds one. Stage 3 needs such a
// bound, and stage 1 reads every value anyway. lanes is scratch for
// kMaxLanes * n values, which the whole way measures in. S^-1 is read the way
// plan.initialVectors says, plan being planRoute(n, m).
void computeInitialVectors(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                           std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                           const UpdateVectors& y, double* panelCopy, double* columnBound,
                           double* lanes, const RoutePlan& plan, const VectorSteps& steps);

// The same sums, y.of(k) receiving y_{0,k} for k = 1 .. m, with every column
// of S^-1 in one call of the product for each block of kMaxBlock updates,
// read where it stands; requires n <= kWholeOneBlockLargestOrder. With `measure`
// (requires m <= kMeasuredInProductMostUpdates) the product also measures
// S^-1 and the sum of its magnitudes is returned, in an order of its own:
// at least the largest, an infinity or NaN where S^-1 holds one; otherwise
// the return value is +0.0.
double multiplyWholeInverse(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                            std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                            const UpdateVectors& y, bool measure, const VectorSteps& steps);

}  // namespace sm_kernel
