// Seeded kernel inputs, mostly of order 9 .. 64 with up to 16 updates, one
// kind for each way a column can go through the product: every factor clean
// and every column finite; an infinity or NaN in the input inverse; an
// overflow to infinity part-way; an inverse close to the largest double; a
// zero or NaN last denominator; an infinity in a factor of finite values; an
// infinite update component; and exact zeros of both signs everywhere. Each
// kind is a function of its own, so that a test can check that each reaches
// its route.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"

namespace kernel_test {

class WideCaseGenerator {
 public:
  explicit WideCaseGenerator(std::uint64_t seed) : random_(seed) {}

  // Random values in (-1, 1) over a unit diagonal: denominators near 1 and
  // finite results, so every factor is clean.
  KernelCase cleanCase() {
    KernelCase c = shape();
    for (std::uint32_t j = 0; j < c.n; ++j)
      for (std::uint32_t i = 0; i < c.n; ++i)
        c.Slater_inv.push_back((i == j ? 1.0 : 0.0) + uniform(-1.0, 1.0) / c.n);
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(uniform(-1.0, 1.0) / c.n);
    return c;
  }

  // A few infinities and NaNs in the inverse. They reach every y vector, so
  // no factor is clean.
  KernelCase nonFiniteInverseCase() {
    KernelCase c = cleanCase();
    const std::uint32_t count = 1 + below(3);
    for (std::uint32_t t = 0; t < count; ++t) c.Slater_inv[below(c.n * c.n)] = nonFinite();
    return c;
  }

  // Columns of the inverse near the largest double, which no update reads:
  // the factors stay clean, and those columns overflow part-way through the
  // product.
  KernelCase overflowCase() {
    KernelCase c = cleanCase();
    const std::uint32_t count = 1 + below(3);
    for (std::uint32_t t = 0; t < count; ++t) {
      const std::uint32_t j = below(c.n);
      for (std::uint32_t i = 0; i < c.n; ++i)
        c.Slater_inv[i + j * c.n] = uniform(-1.0, 1.0) * std::numeric_limits<double>::max();
      for (std::uint32_t k = 0; k < c.m; ++k) c.Updates[k * c.n + j] = 0.0;
    }
    return c;
  }

  // The clean case with the inverse scaled up to a few powers of two below
  // the largest double and the updates scaled down as much: the factors
  // stay as they were, and the largest elements lie on either side of the
  // bound that lets a small order take its factors as passes over the whole
  // matrix, some close enough to overflow in the product.
  KernelCase nearOverflowCase() {
    KernelCase c = cleanCase();
    const int exponent = 1012 + static_cast<int>(below(10));
    for (double& value : c.Slater_inv) value = std::ldexp(value, exponent);
    for (double& value : c.Updates) value = std::ldexp(value, -exponent);
    return c;
  }

  // A diagonal inverse and distinct columns; one update has y_{0,k}[c_k]
  // = -1 exactly and zeros at every other update's column, so it is applied
  // last with a denominator of zero, or its component is NaN and its NaN
  // denominator keeps it last.
  KernelCase lastDenominatorCase() {
    KernelCase c = shape();
    c.m = std::min(c.m, c.n);
    std::vector<double> diagonal(c.n);
    for (double& d : diagonal) d = std::ldexp(chance(0.5) ? 1.0 : -1.0, static_cast<int>(below(5)) - 2);
    c.Slater_inv.assign(c.n * c.n, 0.0);
    for (std::uint32_t i = 0; i < c.n; ++i) c.Slater_inv[i + i * c.n] = diagonal[i];
    std::vector<std::uint32_t> columns(c.n);
    std::iota(columns.begin(), columns.end(), 1u);
    std::shuffle(columns.begin(), columns.end(), random_);
    c.Updates_index.assign(columns.begin(), columns.begin() + c.m);
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(uniform(-2.0, 2.0));
    const std::uint32_t last = lastUpdate_ = below(c.m);
    for (std::uint32_t other = 0; other < c.m; ++other)
      c.Updates[last * c.n + c.Updates_index[other] - 1] = 0.0;
    const std::uint32_t row = c.Updates_index[last] - 1;
    c.Updates[last * c.n + row] =
        chance(0.5) ? -1.0 / diagonal[row] : std::numeric_limits<double>::quiet_NaN();
    return c;
  }

  // The diagonal inverse of lastDenominatorCase, one column of it zero. One
  // update has a denominator of 2^-40 and a component near 1e300, so that
  // its factor holds an infinity although its vector is finite; where there
  // is another update, one with a denominator of 2^-50 comes after it.
  KernelCase infiniteFactorCase() {
    KernelCase c = lastDenominatorCase();
    const std::uint32_t huge = lastUpdate_;
    setDenominator(c, huge, std::ldexp(1.0, -40));
    if (c.m > 1) setDenominator(c, (huge + 1) % c.m, std::ldexp(1.0, -50));
    std::vector<bool> updated(c.n, false);
    for (std::uint32_t column : c.Updates_index) updated[column - 1] = true;
    for (std::uint32_t i = 0, placed = 0; i < c.n && placed < 2; ++i) {
      if (updated[i]) continue;
      if (placed++ == 0) {
        c.Updates[huge * c.n + i] = chance(0.5) ? 1e300 : -1e300;
      } else {
        c.Slater_inv[i + i * c.n] = 0.0;  // a zero column
      }
    }
    return c;
  }

  // An infinite component in one or two updates: their vectors, and so
  // their factors, are not finite.
  KernelCase infiniteUpdateCase() {
    KernelCase c = cleanCase();
    const std::uint32_t count = 1 + below(std::min(2u, c.m));
    for (std::uint32_t t = 0; t < count; ++t)
      c.Updates[below(c.m) * c.n + below(c.n)] = (chance(0.5) ? 1.0 : -1.0) * kInf;
    return c;
  }

  // Mostly zeros, half of them -0.0, and small integers, over a unit
  // diagonal: zero terms, zero sums and exact cancellations throughout, and
  // exact zero denominators now and then.
  KernelCase signedZeroCase() {
    KernelCase c = shape();
    auto value = [&] {
      if (chance(0.85)) return chance(0.5) ? -0.0 : 0.0;
      return static_cast<double>(static_cast<int>(below(5)) - 2);
    };
    for (std::uint32_t j = 0; j < c.n; ++j)
      for (std::uint32_t i = 0; i < c.n; ++i) c.Slater_inv.push_back(i == j ? 1.0 : value());
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(value());
    return c;
  }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();

  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }
  double nonFinite() {
    const double values[] = {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
    return values[below(3)];
  }

  // In a case with a diagonal inverse and distinct columns: gives update k
  // zeros at every update's column and y_{0,k}[c_k] = -1 + denominator, so
  // that no step changes its denominator.
  static void setDenominator(KernelCase& c, std::uint32_t k, double denominator) {
    for (std::uint32_t column : c.Updates_index) c.Updates[k * c.n + column - 1] = 0.0;
    const std::uint32_t row = c.Updates_index[k] - 1;
    c.Updates[k * c.n + row] = (-1.0 + denominator) / c.Slater_inv[row + row * c.n];
  }

  // n = 9 .. 64, m = 1 .. 16 and random columns, no values yet; one case in
  // eight is larger, n = 65 .. 160 and m up to 24, so that the product runs
  // over several blocks of rows.
  KernelCase shape() {
    KernelCase c;
    const bool large = below(8) == 0;
    c.n = large ? 65 + below(96) : 9 + below(56);
    c.m = 1 + below(large ? 24 : 16);
    for (std::uint32_t k = 0; k < c.m; ++k) c.Updates_index.push_back(1 + below(c.n));
    return c;
  }

  std::mt19937_64 random_;
  std::uint32_t lastUpdate_ = 0;  // the update lastDenominatorCase keeps last
};

}  // namespace kernel_test
