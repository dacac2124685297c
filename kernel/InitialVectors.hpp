// Stage 1 of the update kernel: y_{0,k} = S^-1 u_k for every update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// Stage 1 copies S^-1 into scratch kBlockRows rows (or all n, if fewer) by
// kPanelDepth columns at a time, each column panelStride(n) from the one
// before; panelCopySize(n) is the room that takes.
inline constexpr std::uint32_t kBlockRows = 256;
inline constexpr std::uint32_t kPanelDepth = 32;
constexpr std::uint32_t panelStride(std::uint32_t n) {
  return vectorStride(n < kBlockRows ? n : kBlockRows);
}
constexpr std::uint32_t panelCopySize(std::uint32_t n) { return kPanelDepth * panelStride(n); }

// y.of(k) receives y_{0,k} for k = 1 .. m:
// y_{0,k}[i] = sum over j ascending of S^-1(i, j) * u_k[j], from +0.0.
// Slater_inv is n x n and Updates n x m, both column-major, their columns
// Slater_inv_ld and Updates_ld values apart (each at least n). panelCopy holds
// panelCopySize(n) values. columnLargest[j] receives the largest magnitude in
// column j of S^-1, or a NaN if the column holds one; stage 3 needs it, and
// stage 1 reads every value anyway.
void computeInitialVectors(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                           std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                           const UpdateVectors& y, double* panelCopy, double* columnLargest,
                           const VectorSteps& steps);

}  // namespace sm_kernel
