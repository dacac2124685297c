// Stage 1 of the update kernel: y_{0,k} = S^-1 u_k for every update.
#pragma once

#include <cstdint>

#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// The panel of S^-1 that stage 1 copies into scratch at a time, and the
// room that copy takes: kPanelDepth columns of kPanelRows values, each
// vectorStride(kPanelRows) from the one before.
inline constexpr std::uint32_t kPanelRows = 128;
inline constexpr std::uint32_t kPanelDepth = 16;
inline constexpr std::uint32_t kPanelCopySize = kPanelDepth * vectorStride(kPanelRows);

// y.of(k) receives y_{0,k} for k = 1 .. m:
// y_{0,k}[i] = sum over j ascending of S^-1(i, j) * u_k[j], from +0.0.
// Slater_inv is n x n and Updates n x m, both column-major; panelCopy holds
// kPanelCopySize values.
void computeInitialVectors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const double* Updates, const UpdateVectors& y, double* panelCopy,
                           const VectorSteps& steps);

}  // namespace sm_kernel
