/*
 * Applies m rank-one updates to a column-major inverse in place, each starting from the inverse
 * the previous one left, with y and z as the caller's scratch.
 */
#include "HandWrittenLoop.hpp"

#include <cstddef>

namespace bench {

void handWrittenShermanMorrison(double* inverse, std::uint32_t n, std::uint32_t m,
                                const double* updates, const std::uint32_t* columns, double* y,
                                double* z) {
  for (std::uint32_t k = 0; k < m; ++k) {
    const double* u = updates + std::size_t{k} * n;
    for (std::uint32_t i = 0; i < n; ++i) y[i] = 0.0;
    for (std::uint32_t j = 0; j < n; ++j) {
      const double* column = inverse + std::size_t{j} * n;
      for (std::uint32_t i = 0; i < n; ++i) y[i] += column[i] * u[j];
    }
    // Indices count from 1: column 3 reads y[2].
    const std::uint32_t c = columns[k] - 1;
    const double beta = 1.0 + y[c];
    // Row c is copied out, already divided by beta, because the subtraction below overwrites it.
    for (std::uint32_t j = 0; j < n; ++j) z[j] = inverse[c + std::size_t{j} * n] / beta;
    for (std::uint32_t j = 0; j < n; ++j) {
      double* column = inverse + std::size_t{j} * n;
      for (std::uint32_t i = 0; i < n; ++i) column[i] -= y[i] * z[j];
    }
  }
}

}  // namespace bench
