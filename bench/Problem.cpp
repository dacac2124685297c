// The making of one benchmark case's inputs: a well-conditioned matrix, its
// inverse and its updates.
#include "Problem.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <tuple>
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

// The clean problem with one thing changed, at places drawn from a seed of
// their own. For the zero denominator, update 0 becomes -2 e_c (c its
// column) and column c of S^-1 gets 0.5 in row c and zeros in the rows of
// the other updates' columns: y_0 = S^-1 u_0 is then exactly -e_c at those
// rows, its denominator 1 + y_0[c] is zero, no pivot step changes it (each
// takes alpha = y_0[c_j] / beta = 0), and it is chosen last.
Problem uncleanProblem(const Problem& clean, InputKind input) {
  Problem p = clean;
  p.A.clear();
  p.expected.clear();
  std::mt19937_64 random(0x0dd0000u + p.n + static_cast<std::uint32_t>(input));
  std::uniform_int_distribution<std::uint32_t> row(0, p.n - 1), update(0, p.m - 1);
  const double inf = std::numeric_limits<double>::infinity();
  switch (input) {
    case InputKind::Clean:
      break;
    case InputKind::NaNInInverse:
      p.S_inv[row(random) + std::size_t{row(random)} * p.n] = std::numeric_limits<double>::quiet_NaN();
      break;
    case InputKind::InfinityInInverse:
      p.S_inv[row(random) + std::size_t{row(random)} * p.n] = inf;
      break;
    case InputKind::InfiniteUpdate:
      p.Updates[row(random) + std::size_t{update(random)} * p.n] = inf;
      break;
    case InputKind::ZeroLastDenominator: {
      const std::uint32_t c = p.Updates_index[0] - 1;
      std::fill(p.Updates.begin(), p.Updates.begin() + p.n, 0.0);
      p.Updates[c] = -2.0;
      double* column = p.S_inv.data() + std::size_t{c} * p.n;
      for (std::uint32_t k = 1; k < p.m; ++k) column[p.Updates_index[k] - 1] = 0.0;
      column[c] = 0.5;
      break;
    }
  }
  return p;
}

}  // namespace

const Problem& problemFor(std::uint32_t n, std::uint32_t m, InputKind input) {
  static std::map<std::tuple<std::uint32_t, std::uint32_t, InputKind>, std::unique_ptr<Problem>>
      problems;
  std::unique_ptr<Problem>& problem = problems[{n, m, input}];
  if (!problem) {
    problem = std::make_unique<Problem>(input == InputKind::Clean
                                            ? makeProblem(n, m)
                                            : uncleanProblem(problemFor(n, m), input));
  }
  return *problem;
}

}  // namespace bench
