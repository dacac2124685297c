// Seeded complex inputs for the complex update's tests, and bit-exact
// comparison of complex results.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace complex_test {

using C = std::complex<double>;

struct ComplexCase {
  std::uint32_t n = 0, m = 0;
  std::vector<C> Slater_inv;  // n x n, columns n apart
  std::vector<C> Updates;     // n x m
  std::vector<std::uint32_t> Updates_index;
  double Threshold = 0.0;
};

inline bool sameBits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool sameBits(C a, C b) { return sameBits(a.real(), b.real()) && sameBits(a.imag(), b.imag()); }

inline std::string describe(C x) {
  char text[128];
  std::snprintf(text, sizeof text, "(%a, %a)", x.real(), x.imag());
  return text;
}

// Equal bit for bit, any two NaNs counting as the same.
inline ::testing::AssertionResult sameBits(const std::vector<C>& expected,
                                           const std::vector<C>& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (!sameBits(expected[i], actual[i]))
      return ::testing::AssertionFailure() << "position " << i << ": expected "
                                           << describe(expected[i]) << ", got "
                                           << describe(actual[i]);
  return ::testing::AssertionSuccess();
}

class ComplexCaseGenerator {
 public:
  explicit ComplexCaseGenerator(std::uint64_t seed) : random_(seed) {}

  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  // Signed zeros, infinities, NaNs, subnormals, huge and tiny values, and -1.
  double specialPart() {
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
  // Either part special, or both, or neither.
  C value(double special) {
    C x{uniform(-1.0, 1.0), uniform(-1.0, 1.0)};
    if (chance(special)) x.real(specialPart());
    if (chance(special)) x.imag(specialPart());
    return x;
  }

  // A case of order n with m updates; `special` is the chance of a special
  // part in each value.
  ComplexCase make(std::uint32_t n, std::uint32_t m, double special) {
    ComplexCase c;
    c.n = n;
    c.m = m;
    c.Slater_inv.resize(std::size_t{n} * n);
    for (auto& x : c.Slater_inv) x = value(special);
    // Well away from singular for the clean cases: a strong diagonal.
    for (std::uint32_t i = 0; i < n; i++) c.Slater_inv[i + i * n] += C{2.0, 0.5};
    c.Updates.resize(std::size_t{n} * m);
    for (auto& x : c.Updates) x = value(special);
    for (std::uint32_t k = 0; k < m; k++) c.Updates_index.push_back(1 + below(n));
    return c;
  }

  // S^-1 = I (6 x 6) and five updates a_k e_k in distinct columns, whose
  // denominators 1 + a_k stay as they are, so that the pivot takes them by
  // decreasing magnitude (kBreakdownDenominators, in kBreakdownOrder). The
  // update breaks down at position l: the denominators from position l on
  // are zero (exactZero), or the threshold lies between the magnitudes at
  // positions l and l-1.
  static constexpr std::uint32_t kBreakdownUpdates = 5;
  // Magnitudes 8, 5, 2, 1, 0.5 in a shuffled order of the updates, each
  // exact as (d - 1) + 1 and as a magnitude.
  static constexpr C kBreakdownDenominators[kBreakdownUpdates] = {
      C{0.0, 2.0}, C{0.0, -1.0}, C{-8.0, 0.0}, C{0.0, 0.5}, C{3.0, 4.0}};
  static constexpr std::uint32_t kBreakdownOrder[kBreakdownUpdates] = {3, 5, 1, 2, 4};  // 1-based
  static ComplexCase breakdownAt(std::uint32_t l, bool exactZero) {
    const std::uint32_t n = 6, m = kBreakdownUpdates;
    ComplexCase c;
    c.n = n;
    c.m = m;
    c.Slater_inv.assign(n * n, C{0.0, 0.0});
    for (std::uint32_t i = 0; i < n; i++) c.Slater_inv[i + i * n] = 1.0;
    c.Updates.assign(n * m, C{0.0, 0.0});
    std::vector<C> d(kBreakdownDenominators, kBreakdownDenominators + m);
    for (std::uint32_t a = l; a <= m && exactZero; a++) d[kBreakdownOrder[a - 1] - 1] = 0.0;
    for (std::uint32_t k = 0; k < m; k++) {
      c.Updates_index.push_back(k + 1);
      c.Updates[k + k * n] = C{d[k].real() - 1.0, d[k].imag()};
    }
    c.Threshold = exactZero ? 0.0 : 1.5 * std::ldexp(1.0, 4 - static_cast<int>(l));
    return c;
  }

  // Updates that bring denominators of exactly zero: S^-1 = I and u_k =
  // -e_{c_k}, scaled by a complex factor in some columns so that the zeros
  // are reached only after other updates are applied.
  ComplexCase lingeringZero(std::uint32_t n, std::uint32_t m) {
    ComplexCase c = make(n, m, 0.0);
    // Zeros of either sign off the diagonal: with u = a e_c, the factors
    // are zero there too, so the sign of each zero of S^-1 is what shows.
    for (std::uint32_t i = 0; i < n * n; i++)
      c.Slater_inv[i] = i % (n + 1) == 0 ? C{1.0, chance(0.5) ? -0.0 : 0.0}
                                         : C{chance(0.5) ? -0.0 : 0.0, chance(0.5) ? -0.0 : 0.0};
    for (std::uint32_t k = 0; k < m; k++) {
      for (std::uint32_t i = 0; i < n; i++) c.Updates[i + k * n] = chance(0.3) ? value(0.0) : 0.0;
      c.Updates[c.Updates_index[k] - 1 + k * n] = chance(0.5) ? C{-1.0, 0.0} : value(0.0);
    }
    return c;
  }

 private:
  std::mt19937_64 random_;
};

}  // namespace complex_test
