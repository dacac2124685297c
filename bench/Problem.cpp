#include "Problem.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>

#include "Blas.hpp"
#include "SM_MaponiA3.hpp"

namespace bench {
namespace {

// S = I + E with every element of E uniform in +-0.5/sqrt(n): ||E|| stays
// near 0.6 whatever n, so S and its inverse are well conditioned.
std::vector<double> wellConditioned(std::uint32_t n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> spread(-0.5, 0.5);
  const double scale = 1.0 / std::sqrt(static_cast<double>(n));
  std::vector<double> S(std::size_t{n} * n);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i) S[i + std::size_t{j} * n] = (i == j) + scale * spread(random);
  return S;
}

std::vector<double> inverseOf(std::vector<double> a, std::uint32_t n) {
  std::vector<int> ipiv(n);
  const int order = static_cast<int>(n);
  if (blas::getrf(order, a.data(), order, ipiv.data()) != 0) throw std::runtime_error("singular S");
  std::vector<double> work(std::max(1, blas::getriWorkspace(order, a.data(), order, ipiv.data())));
  blas::getri(order, a.data(), order, ipiv.data(), work.data(), static_cast<int>(work.size()));
  return a;
}

// The kernel's order: at each step the remaining update with the largest
// |1 + e_c^T A_l^-1 u_k|, the first on a tie, from the y vectors of the
// recurrence. Only the rank-one method uses it; the cost of that method does
// not depend on it.
std::vector<std::uint32_t> pivotOrder(const Problem& p) {
  const std::uint32_t n = p.n, m = p.m;
  std::vector<double> y(std::size_t{n} * m);
  blas::gemm(static_cast<int>(n), static_cast<int>(m), static_cast<int>(n), 1.0, p.S_inv.data(),
             static_cast<int>(n), p.Updates.data(), static_cast<int>(n), 0.0, y.data(),
             static_cast<int>(n));
  auto Y = [&](std::uint32_t k) { return y.data() + std::size_t{k} * n; };
  auto column = [&](std::uint32_t k) { return p.Updates_index[k] - 1; };
  std::vector<std::uint32_t> order(m);
  std::iota(order.begin(), order.end(), 0u);
  for (std::uint32_t l = 0; l + 1 < m; ++l) {
    std::uint32_t best = l;
    double largest = 0.0;
    for (std::uint32_t j = l; j < m; ++j) {
      const double magnitude = std::fabs(Y(order[j])[column(order[j])] + 1.0);
      if (magnitude > largest) largest = magnitude, best = j;
    }
    std::swap(order[l], order[best]);
    const double* chosen = Y(order[l]);
    const double beta = chosen[column(order[l])] + 1.0;
    for (std::uint32_t k = l + 1; k < m; ++k) {
      double* other = Y(order[k]);
      const double alpha = other[column(order[l])] / beta;
      for (std::uint32_t i = 0; i < n; ++i) other[i] -= alpha * chosen[i];
    }
  }
  return order;
}

Problem makeProblem(std::uint32_t n, std::uint32_t m) {
  std::mt19937_64 random(0x5eed0000u + n);
  Problem p;
  p.n = n;
  p.m = m;
  const std::vector<double> S = wellConditioned(n, random);
  p.S_inv = inverseOf(S, n);
  std::uniform_real_distribution<double> spread(-0.3, 0.3);
  const double scale = 1.0 / std::sqrt(static_cast<double>(n));
  p.Updates.resize(std::size_t{n} * m);
  for (double& u : p.Updates) u = scale * spread(random);
  std::vector<std::uint32_t> columns(n);
  std::iota(columns.begin(), columns.end(), 1u);
  std::shuffle(columns.begin(), columns.end(), random);
  p.Updates_index.assign(columns.begin(), columns.begin() + m);
  p.A = S;
  for (std::uint32_t k = 0; k < m; ++k)
    for (std::uint32_t i = 0; i < n; ++i)
      p.A[i + std::size_t{p.Updates_index[k] - 1} * n] += p.Updates[i + std::size_t{k} * n];
  p.order = pivotOrder(p);
  p.expected = p.S_inv;
  MaponiA3(p.expected.data(), n, m, p.Updates.data(), p.Updates_index.data());
  return p;
}

}  // namespace

const Problem& problemFor(std::uint32_t n, std::uint32_t m) {
  static std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<Problem>> problems;
  std::unique_ptr<Problem>& problem = problems[{n, m}];
  if (!problem) problem = std::make_unique<Problem>(makeProblem(n, m));
  return *problem;
}

}  // namespace bench
