// Whether the column of a rank-one factor may take the quotients
// g[i] = delta(i = c) - (1.0 * v[i]) / beta a register of rows at a time
// (VectorSteps::divideFactorColumn): only where no row is a NaN. One
// division after the other took a tenth of a small call: at n = 16 and
// m = 16 there are 256 of them, for about as many multiply-adds a column.
#pragma once

#include <cstdint>

namespace sm_kernel {

// Returns whether every v[i], i < n, is finite.
bool allFinite(const double* v, std::uint32_t n);

}  // namespace sm_kernel
