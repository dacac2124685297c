// Seeded kernel inputs for the differential test: n = 1 .. 8, m = 0 .. n, of
// three kinds that between them reach every path of the kernel.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"

namespace kernel_test {

class CaseGenerator {
 public:
  explicit CaseGenerator(std::uint64_t seed) : random_(seed) {}

  // Five in eight cases are dense with special values mixed in, one in eight
  // small integers with exact zero denominators, two in eight zero
  // denominators that stay zero until they are all that is left.
  KernelCase next() {
    switch (count_++ % 8) {
      case 5: return integerCase();
      case 6:
      case 7: return lingeringZeroCase();
      default: return denseCase();
    }
  }

 private:
  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  // Signed zeros, infinities, NaNs, subnormals, huge and tiny values, and -1,
  // which makes a denominator of exactly zero when it meets an identity.
  double specialValue() {
    switch (below(12)) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return std::numeric_limits<double>::infinity();
      case 3: return -std::numeric_limits<double>::infinity();
      case 4: return std::numeric_limits<double>::quiet_NaN();
      case 5: return std::bit_cast<double>(random_() >> 12);  // subnormal
      case 6: return -std::bit_cast<double>(random_() >> 12);
      case 7: return std::numeric_limits<double>::max();
      case 8: return uniform(-1.0, 1.0) * 1e300;
      case 9: return std::numeric_limits<double>::min();
      case 10: return uniform(-1.0, 1.0) * 1e-300;
      default: return -1.0;
    }
  }

  std::uint32_t randomOrder() { return 1 + below(8); }

  KernelCase denseCase() {
    KernelCase c;
    c.n = randomOrder();
    c.m = below(c.n + 1);
    const double specials[] = {0.0, 0.0, 0.02, 0.1, 0.3};
    const double density = specials[below(5)];
    auto value = [&] { return chance(density) ? specialValue() : uniform(-2.0, 2.0); };
    for (std::uint32_t i = 0; i < c.n * c.n; ++i) c.Slater_inv.push_back(value());
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(value());
    for (std::uint32_t k = 0; k < c.m; ++k) c.Updates_index.push_back(1 + below(c.n));
    return c;
  }

  // Small integers, unit diagonal: y_{0,k} is exact, magnitudes tie often, and
  // a chosen set of updates is given y_{0,k}[c_k] = -1 exactly. When all of
  // them are, the first pivot step breaks down.
  KernelCase integerCase() {
    KernelCase c;
    c.n = randomOrder();
    c.m = below(c.n + 1);
    auto small = [&](int range) { return static_cast<double>(static_cast<int>(below(2 * range + 1)) - range); };
    for (std::uint32_t j = 0; j < c.n; ++j)
      for (std::uint32_t i = 0; i < c.n; ++i) c.Slater_inv.push_back(i == j ? 1.0 : small(2));
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(small(3));
    for (std::uint32_t k = 0; k < c.m; ++k) c.Updates_index.push_back(1 + below(c.n));
    const bool all = chance(0.3);
    for (std::uint32_t k = 0; k < c.m; ++k) {
      if (!all && !chance(0.4)) continue;
      const std::uint32_t row = c.Updates_index[k] - 1;
      double rest = 0.0;
      for (std::uint32_t j = 0; j < c.n; ++j)
        if (j != row) rest += c.Slater_inv[row + j * c.n] * c.Updates[k * c.n + j];
      c.Updates[k * c.n + row] = -1.0 - rest;
    }
    return c;
  }

  // A diagonal inverse of signed powers of two and distinct columns. Each of
  // z >= 1 chosen updates has y_{0,k}[c_k] = -1 exactly and zeros at every
  // other update's column, so no step changes its denominator: one such
  // update is the last one applied, with a zero denominator that is never
  // tested; several break the run down once only they are left.
  KernelCase lingeringZeroCase() {
    KernelCase c;
    c.n = randomOrder();
    c.m = 1 + below(c.n);
    std::vector<double> diagonal(c.n);
    for (double& d : diagonal) d = std::ldexp(chance(0.5) ? 1.0 : -1.0, static_cast<int>(below(5)) - 2);
    c.Slater_inv.assign(c.n * c.n, 0.0);
    for (std::uint32_t i = 0; i < c.n; ++i) c.Slater_inv[i + i * c.n] = diagonal[i];
    std::vector<std::uint32_t> columns(c.n);
    std::iota(columns.begin(), columns.end(), 1u);
    std::shuffle(columns.begin(), columns.end(), random_);
    c.Updates_index.assign(columns.begin(), columns.begin() + c.m);
    for (std::uint32_t i = 0; i < c.n * c.m; ++i) c.Updates.push_back(uniform(-2.0, 2.0));
    const std::uint32_t zeros = chance(0.5) ? 1 : 1 + below(c.m);
    for (std::uint32_t k = 0; k < zeros; ++k) {
      const std::uint32_t zero = below(c.m);
      for (std::uint32_t other = 0; other < c.m; ++other)
        c.Updates[zero * c.n + c.Updates_index[other] - 1] = 0.0;
      const std::uint32_t row = c.Updates_index[zero] - 1;
      c.Updates[zero * c.n + row] = -1.0 / diagonal[row];
    }
    return c;
  }

  std::mt19937_64 random_;
  std::uint64_t count_ = 0;
};

}  // namespace kernel_test
