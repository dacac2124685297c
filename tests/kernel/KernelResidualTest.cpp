// The kernel's result is the inverse of the updated matrix: the scaled
// residual ||I - A^-1 A|| / (n ||A|| ||A^-1|| eps) stays small on random
// well-conditioned inputs. This checks the arithmetic against the mathematics
// rather than against another transcription of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::KernelCase;
using Matrix = std::vector<double>;  // column-major, n x n

// Column-major and zero-based: in order 3, element (1, 2) is a[7]. It returns a reference, so the
// same helper reads and writes.
double& at(Matrix& a, std::uint32_t n, std::uint32_t r, std::uint32_t c) { return a[r + c * n]; }

// Gauss-Jordan with partial pivoting; enough for small well-conditioned input.
Matrix inverseOf(Matrix a, std::uint32_t n) {
  // Every row operation on a is repeated on inv, so once a is reduced to the identity, inv holds
  // the inverse. The caller's matrix survives because a is passed by value. The input must be
  // nonsingular, since the pivot divides below.
  Matrix inv = kernel_test::identity(n);
  for (std::uint32_t col = 0; col < n; ++col) {
    std::uint32_t pivot = col;
    for (std::uint32_t r = col + 1; r < n; ++r)
      if (std::fabs(at(a, n, r, col)) > std::fabs(at(a, n, pivot, col))) pivot = r;
    for (std::uint32_t c = 0; c < n; ++c) {
      std::swap(at(a, n, col, c), at(a, n, pivot, c));
      std::swap(at(inv, n, col, c), at(inv, n, pivot, c));
    }
    // Copied first, because the loop overwrites this element with 1 when c reaches col.
    const double d = at(a, n, col, col);
    for (std::uint32_t c = 0; c < n; ++c) {
      at(a, n, col, c) /= d;
      at(inv, n, col, c) /= d;
    }
    for (std::uint32_t r = 0; r < n; ++r) {
      if (r == col) continue;
      // Copied for the same reason: the pass c == col clears the element, and the later columns
      // still need the factor.
      const double f = at(a, n, r, col);
      for (std::uint32_t c = 0; c < n; ++c) {
        at(a, n, r, c) -= f * at(a, n, col, c);
        at(inv, n, r, c) -= f * at(inv, n, col, c);
      }
    }
  }
  return inv;
}

// The largest column sum of absolute values.
double oneNorm(Matrix& a, std::uint32_t n) {
  double norm = 0.0;
  for (std::uint32_t c = 0; c < n; ++c) {
    double sum = 0.0;
    for (std::uint32_t r = 0; r < n; ++r) sum += std::fabs(at(a, n, r, c));
    norm = std::max(norm, sum);
  }
  return norm;
}

TEST(KernelResidual, ResultInvertsUpdatedMatrix) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int number = 0; number < 300; ++number) {
    KernelCase c;
    c.n = 1 + static_cast<std::uint32_t>(random() % 8);
    c.m = static_cast<std::uint32_t>(random() % (c.n + 1));
    c.Slater_inv = kernel_test::identity(c.n);
    // Each element moves by at most 0.1 / n (0.0125 for n = 8), so a row's changes sum to at most
    // 0.1 and the matrix stays diagonally dominant, hence invertible.
    for (double& v : c.Slater_inv) v += 0.1 * unit(random) / c.n;
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(0.3 * unit(random) / c.n);
    for (std::uint32_t k = 0; k < c.m; ++k)
      c.Updates_index.push_back(1 + static_cast<std::uint32_t>(random() % c.n));

    // The kernel takes the inverse, but the updates are added to columns of the matrix itself, so
    // that is recovered first. A column drawn twice collects both updates.
    Matrix A = inverseOf(c.Slater_inv, c.n);
    for (std::uint32_t k = 0; k < c.m; ++k)
      for (std::uint32_t r = 0; r < c.n; ++r)
        at(A, c.n, r, c.Updates_index[k] - 1) += c.Updates[k * c.n + r];
    Matrix A_inv = kernel_test::runKernel(c);

    Matrix residual = kernel_test::identity(c.n);
    for (std::uint32_t r = 0; r < c.n; ++r)
      for (std::uint32_t col = 0; col < c.n; ++col)
        for (std::uint32_t k = 0; k < c.n; ++k)
          at(residual, c.n, r, col) -= at(A_inv, c.n, r, k) * at(A, c.n, k, col);
    // Dividing by the order, both norms and epsilon lets one bound serve every case: with n = 8
    // and norms near 1, 30 allows a residual of about 5.3e-14.
    const double scaled = oneNorm(residual, c.n) /
                          (c.n * oneNorm(A, c.n) * oneNorm(A_inv, c.n) *
                           std::numeric_limits<double>::epsilon());
    EXPECT_LT(scaled, 30.0) << "case " << number << ": n = " << c.n << ", m = " << c.m;
  }
}

}  // namespace
