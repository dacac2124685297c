#include "InitialVectors.hpp"

#include <algorithm>

namespace sm_kernel {

// Walks S^-1 column by column, contiguous in the caller's column-major
// storage, and adds each group of columns into every y vector while the group
// is in cache. Exact because every component still receives its terms one at
// a time in ascending j, each product rounded before it is added: addScaled
// adds the columns of a group in their order, groups come in ascending j, and
// a sum that starts at +0.0 is the same whichever components are summed
// beside it.
void computeInitialVectors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const double* Updates, double* y, const VectorSteps& steps) {
  std::fill(y, y + m * n, 0.0);
  for (std::uint32_t j = 0; j < n; j += kMaxScaled) {
    const std::uint32_t q = std::min(kMaxScaled, n - j);
    const double* columns[kMaxScaled];
    for (std::uint32_t t = 0; t < q; t++) columns[t] = Slater_inv + (j + t) * n;
    for (std::uint32_t k = 0; k < m; k++) {
      steps.addScaled[q - 1](y + k * n, columns, Updates + k * n + j, n);
    }
  }
}

}  // namespace sm_kernel
