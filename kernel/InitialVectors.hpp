// Stage 1 of the update kernel: y_{0,k} = S^-1 u_k for every update.
#pragma once

#include <cstdint>

#include "VectorSteps.hpp"

namespace sm_kernel {

// y + k*n receives y_{0,k+1} (0-based components) for k = 0 .. m-1:
// y_{0,k}[i] = sum over j ascending of S^-1(i, j) * u_k[j], from +0.0.
// Slater_inv is n x n and Updates n x m, both column-major; y holds m*n values.
void computeInitialVectors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const double* Updates, double* y, const VectorSteps& steps);

}  // namespace sm_kernel
