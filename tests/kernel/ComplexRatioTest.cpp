// The complex determinant ratio against determinants computed apart: a long
// double complex LU of the matrix before and after the update, and a
// product too large for any double, whose exponent is carried apart.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "ComplexCases.hpp"
#include "sherman_morrison_complex.h"

namespace {

using complex_test::C;
using L = std::complex<long double>;

// log det and det / |det| of a column-major n x n matrix, by LU with
// partial pivoting in long double.
struct Determinant {
  // Summing the logarithms of the pivots keeps the determinant in range where a plain product of
  // up to 64 or more factors could overflow.
  long double logMagnitude;
  // Product of the pivots, each divided by its modulus, so it holds the phase alone and stays at
  // modulus 1 up to rounding.
  L unit;
};

// Takes the matrix by value because elimination overwrites it. The matrix must be nonsingular: a
// zero pivot would give log 0 and a division by zero.
Determinant determinantOf(std::vector<L> a, std::uint32_t n) {
  Determinant d{0.0L, L{1.0L, 0.0L}};
  for (std::uint32_t k = 0; k < n; k++) {
    std::uint32_t pivot = k;
    for (std::uint32_t i = k + 1; i < n; i++)
      if (std::abs(a[i + k * n]) > std::abs(a[pivot + k * n])) pivot = i;
    if (pivot != k) {
      for (std::uint32_t j = 0; j < n; j++) std::swap(a[k + j * n], a[pivot + j * n]);
      // Exchanging two rows negates the determinant, which changes the phase and not the
      // magnitude.
      d.unit = -d.unit;
    }
    const L p = a[k + k * n];
    d.logMagnitude += std::log(std::abs(p));
    d.unit *= p / std::abs(p);
    for (std::uint32_t i = k + 1; i < n; i++) {
      const L f = a[i + k * n] / p;
      for (std::uint32_t j = k + 1; j < n; j++) a[i + j * n] -= f * a[k + j * n];
    }
  }
  return d;
}

// The inverse of a column-major matrix by Gauss-Jordan in long double.
std::vector<L> inverseOf(std::vector<L> a, std::uint32_t n) {
  std::vector<L> inv(n * n, L{0.0L, 0.0L});
  for (std::uint32_t i = 0; i < n; i++) inv[i + i * n] = 1.0L;
  for (std::uint32_t k = 0; k < n; k++) {
    std::uint32_t pivot = k;
    for (std::uint32_t i = k + 1; i < n; i++)
      if (std::abs(a[i + k * n]) > std::abs(a[pivot + k * n])) pivot = i;
    // Both matrices get the same row exchange, so inv keeps the record of every step done to a.
    // With pivot equal to k each swap is of a value with itself.
    for (std::uint32_t j = 0; j < n; j++) {
      std::swap(a[k + j * n], a[pivot + j * n]);
      std::swap(inv[k + j * n], inv[pivot + j * n]);
    }
    // Copied first, because the loop overwrites this entry when j reaches k.
    const L p = a[k + k * n];
    for (std::uint32_t j = 0; j < n; j++) {
      a[k + j * n] /= p;
      inv[k + j * n] /= p;
    }
    // Rows above the pivot are cleared as well as those below, so a ends as the identity and inv
    // as the inverse, with no back substitution.
    for (std::uint32_t i = 0; i < n; i++) {
      if (i == k) continue;
      const L f = a[i + k * n];
      for (std::uint32_t j = 0; j < n; j++) {
        a[i + j * n] -= f * a[k + j * n];
        inv[i + j * n] -= f * inv[k + j * n];
      }
    }
  }
  return inv;
}

// Distance between two angles modulo a full turn, from 0 to pi. The remainder lies within one turn
// of zero, so one correction is enough: 3.1 and -3.1 differ by 6.2, which becomes about -0.083 and
// returns 0.083.
double angleBetween(double a, double b) {
  double d = std::fmod(a - b, 2 * std::numbers::pi);
  if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return std::fabs(d);
}

TEST(ComplexRatio, MatchesTheLongDoubleDeterminants) {
  complex_test::ComplexCaseGenerator generate(5);
  for (std::uint32_t n : {3u, 12u, 40u})
    for (std::uint32_t m : {1u, 4u, 9u}) {
      std::vector<L> a(n * n);
      for (auto& x : a) x = L(generate.uniform(-1, 1), generate.uniform(-1, 1));
      for (std::uint32_t i = 0; i < n; i++) a[i + i * n] += L(3.0L, 1.0L);
      const std::vector<L> inverse = inverseOf(a, n);
      std::vector<C> Slater_inv(n * n), Updates(n * m);
      for (std::size_t i = 0; i < Slater_inv.size(); i++)
        Slater_inv[i] = C(static_cast<double>(inverse[i].real()), static_cast<double>(inverse[i].imag()));
      std::vector<std::uint32_t> Updates_index;
      std::vector<L> updated = a;
      for (std::uint32_t k = 0; k < m; k++) {
        // Indices count from 1 and may repeat; with n = 3 and m = 4 or 9 they must. The += below
        // then adds up all updates of one column.
        Updates_index.push_back(1 + generate.below(n));
        for (std::uint32_t i = 0; i < n; i++) {
          Updates[i + k * n] = C(generate.uniform(-1, 1), generate.uniform(-1, 1));
          updated[i + (Updates_index[k] - 1) * n] += L(Updates[i + k * n]);
        }
      }
      SM_ComplexDeterminantRatio ratio;
      ASSERT_EQ(SM_updateComplex(Slater_inv.data(), n, n, m, Updates.data(), n,
                                 Updates_index.data(), 0.0, &ratio, nullptr),
                SM_SUCCESS);
      const Determinant before = determinantOf(a, n), after = determinantOf(updated, n);
      // Subtracted in long double, so that rounding to double happens once, on the small
      // difference.
      const double logMagnitude = static_cast<double>(after.logMagnitude - before.logMagnitude);
      const double phase = static_cast<double>(std::arg(after.unit / before.unit));
      SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m));
      EXPECT_NEAR(ratio.log_magnitude, logMagnitude, 1e-9);
      // Phases near pi and -pi are almost the same angle, so a plain difference would fail here.
      EXPECT_LT(angleBetween(ratio.phase, phase), 1e-9);
      const C expected = std::polar(std::exp(logMagnitude), phase);
      EXPECT_LT(std::abs(ratio.value - expected), 1e-9 * std::abs(expected));
      // The larger part of the significand fixes the exponent: 3 + 4i is 0.375 + 0.5i with
      // exponent 3.
      const double larger = std::max(std::fabs(ratio.significand.real()), std::fabs(ratio.significand.imag()));
      EXPECT_GE(larger, 0.5);
      EXPECT_LT(larger, 1.0);
      // Compared exactly, since scaling by a power of two does not round in the normal range.
      EXPECT_EQ(ratio.value, C(std::ldexp(ratio.significand.real(), static_cast<int>(ratio.exponent)),
                               std::ldexp(ratio.significand.imag(), static_cast<int>(ratio.exponent))));
    }
}

// S^-1 = I and u_k = a_k e_k: the ratio is the product of the 1 + a_k,
// here about 1e640 * e^{i 64 * 0.7}, beyond every double.
TEST(ComplexRatio, CarriesTheExponentPastTheDoubles) {
  const std::uint32_t n = 64, m = 64;
  std::vector<C> Slater_inv(n * n, 0.0), Updates(n * m, 0.0);
  std::vector<std::uint32_t> Updates_index;
  for (std::uint32_t i = 0; i < n; i++) Slater_inv[i + i * n] = 1.0;
  const C d = std::polar(1e10, 0.7);
  for (std::uint32_t k = 0; k < m; k++) {
    Updates_index.push_back(k + 1);
    // The diagonal entry becomes 1 + (d - 1) = d, and no update touches another's row, so the
    // ratio is d to the power 64.
    Updates[k + k * n] = d - 1.0;
  }
  SM_ComplexDeterminantRatio ratio;
  ASSERT_EQ(SM_updateComplex(Slater_inv.data(), n, n, m, Updates.data(), n, Updates_index.data(),
                             0.0, &ratio, nullptr),
            SM_SUCCESS);
  EXPECT_TRUE(std::isinf(ratio.value.real()) || std::isinf(ratio.value.imag()));
  // The tolerance is relative: the logarithm is about 1473.7, which allows about 1.5e-6.
  EXPECT_NEAR(ratio.log_magnitude, 64 * std::log(1e10), 1e-9 * 64 * std::log(1e10));
  EXPECT_LT(angleBetween(ratio.phase, 64 * 0.7), 1e-9);
  // The larger part lies between |z| / sqrt 2 and |z|, so the exponent is within 1 of log2 |z|.
  // Here log2 |z| is about 2126.03.
  EXPECT_NEAR(static_cast<double>(ratio.exponent), 64 * std::log2(1e10), 1.0);
}

}  // namespace
