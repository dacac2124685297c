// The column of a rank-one factor, g[i] = delta(i = c) - (1.0 * v[i]) / beta,
// two rows a division. One division after the other took a tenth of a
// small call: at n = 16 and m = 16 there are 256 of them, for about as many
// multiply-adds a column.
#pragma once

#include <cstdint>

namespace sm_kernel {

// Returns whether every v[i], i < n, is finite.
bool allFinite(const double* v, std::uint32_t n);

// v[i] <- delta(i = c) - (1.0 * v[i]) / beta for i < n, in place: each row
// the same IEEE operations as that expression. Returns the largest of the
// new |v[i]| (an infinity where a quotient overflows). Requires c < n, every
// v[i] finite and beta finite and not zero, so that no row is a NaN.
double divideFactorColumn(double* v, std::uint32_t n, std::uint32_t c, double beta);

}  // namespace sm_kernel
