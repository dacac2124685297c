// A rank-one factor of stage 3 as the vector loops read it: the data that
// the product loops and the factor-column loop share with the stage.
#pragma once

#include <cstdint>

namespace sm_kernel {

// One factor F = I - v e_c^T / beta, beta = v[c] + 1.0, held as its column
// c. Element (i, k) of F outside column c is delta(i = k) - q[i] with
// q[i] = (0.0 * v[i]) / beta, which is +-0.0 or a NaN: so off column c, row i
// of F holds only 1.0 and +0.0, or only NaNs. `values` holds
//   g[i] = delta(i = c) - (1.0 * v[i]) / beta, element (i, c) of F,
// except that it is the default NaN where q[i] is a NaN and n >= 2: that row
// of every product F x is then a NaN (it has a NaN term), and a NaN g[i]
// gives it one.
struct Factor {
  const double* values;  // g, n values
  std::uint32_t column;  // c, 0-based
  double beta;
  double largest;        // the largest |g[i]|; a NaN or infinity if g is not finite
};

}  // namespace sm_kernel
