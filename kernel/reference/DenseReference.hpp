// A second, deliberately plain transcription of the update kernel's
// arithmetic, written apart from the kernel and its helpers: flat vectors
// instead of nested tables, the product kept in column-major order instead of
// transposing, and the pivot scan written out inline. It exists to be compared
// with the kernel bit for bit (tests) and timed against it (benchmarks).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace dense_reference {

// y_{l,k}[i] of the kernel, for l < m, k <= m, i <= n (slot 0 unused).
class Vectors {
 public:
  Vectors(std::size_t n, std::size_t m) : n_(n), m_(m), values_(m * (m + 1) * (n + 1), 0.0) {}
  double& at(std::size_t l, std::size_t k, std::size_t i) {
    return values_[(l * (m_ + 1) + k) * (n_ + 1) + i];
  }

 private:
  std::size_t n_, m_;
  std::vector<double> values_;
};

// What the computation went through: the updates (1-based) in the order
// they were chosen and their denominators, up to and including the one that
// broke it down, if one did.
struct Trace {
  std::vector<std::size_t> order;
  std::vector<double> denominators;
};

// Runs the kernel's computation. Returns false, leaving Slater_inv untouched,
// where the kernel would break down; otherwise writes the updated inverse.
inline bool tryDenseMaponiA3(double* Slater_inv, std::uint32_t Dim, std::uint32_t N_updates,
                             const double* Updates, const std::uint32_t* Updates_index,
                             Trace* trace = nullptr) {
  const std::size_t n = Dim, m = N_updates;
  auto S = [&](std::size_t row, std::size_t col) { return Slater_inv[(row - 1) + (col - 1) * n]; };
  auto u = [&](std::size_t k, std::size_t r) { return Updates[(k - 1) * n + (r - 1)]; };
  auto c = [&](std::size_t k) { return static_cast<std::size_t>(Updates_index[k - 1]); };

  Vectors y(n, m);
  for (std::size_t k = 1; k <= m; ++k)
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= n; ++j) y.at(0, k, i) = y.at(0, k, i) + S(i, j) * u(k, j);

  std::vector<std::size_t> order(m + 1);
  for (std::size_t i = 0; i <= m; ++i) order[i] = i;
  for (std::size_t l = 1; l < m; ++l) {
    // The first strictly largest magnitude above +0.0 wins; none: position l.
    std::size_t best = l;
    double bestMagnitude = 0.0;
    for (std::size_t j = l; j <= m; ++j) {
      double magnitude = std::fabs(y.at(l - 1, order[j], c(order[j])) + 1.0);
      if (magnitude > bestMagnitude) {
        bestMagnitude = magnitude;
        best = j;
      }
    }
    std::swap(order[l], order[best]);
    const std::size_t chosen = order[l];
    const double beta = y.at(l - 1, chosen, c(chosen)) + 1.0;
    if (trace) {
      trace->order.push_back(chosen);
      trace->denominators.push_back(beta);
    }
    if (beta == 0.0) return false;
    for (std::size_t k = l + 1; k <= m; ++k) {
      const std::size_t other = order[k];
      const double alpha = y.at(l - 1, other, c(chosen)) / beta;
      for (std::size_t i = 1; i <= n; ++i)
        y.at(l, other, i) = y.at(l - 1, other, i) - alpha * y.at(l - 1, chosen, i);
    }
  }

  // R (column-major) <- F R for every factor, each element summed over the
  // inner index ascending from +0.0.
  std::vector<double> R(Slater_inv, Slater_inv + n * n), next(n * n), F(n * n);
  for (std::size_t l = 0; l < m; ++l) {
    const std::size_t k = order[l + 1];
    const double beta = y.at(l, k, c(k)) + 1.0;
    if (trace && l + 1 == m) {  // the last one, which no pivot step tested
      trace->order.push_back(k);
      trace->denominators.push_back(beta);
    }
    for (std::size_t row = 0; row < n; ++row)
      for (std::size_t col = 0; col < n; ++col) {
        const double diagonal = row == col ? 1.0 : 0.0;
        const double inColumn = col + 1 == c(k) ? 1.0 : 0.0;
        F[row + col * n] = diagonal - (inColumn * y.at(l, k, row + 1)) / beta;
      }
    for (std::size_t row = 0; row < n; ++row)
      for (std::size_t col = 0; col < n; ++col) {
        double sum = 0.0;
        for (std::size_t inner = 0; inner < n; ++inner)
          sum = sum + F[row + inner * n] * R[inner + col * n];
        next[row + col * n] = sum;
      }
    R.swap(next);
  }
  for (std::size_t i = 0; i < n * n; ++i) Slater_inv[i] = R[i];
  return true;
}

}  // namespace dense_reference

// Same arguments and behaviour as MaponiA3, break-down line and status 2
// included.
inline void denseMaponiA3(double* Slater_inv, std::uint32_t Dim, std::uint32_t N_updates,
                          const double* Updates, const std::uint32_t* Updates_index) {
  if (!dense_reference::tryDenseMaponiA3(Slater_inv, Dim, N_updates, Updates, Updates_index)) {
    std::fputs("Break-down occured. Exiting...\n", stdout);
    std::fflush(stdout);
    std::exit(2);
  }
}
