// The determinant ratio against an independent computation: log |det S_new|
// and log |det S| by LU with partial pivoting in long double, summing the
// logarithms of the pivots, so that ratios far past the range of doubles
// are checked as well.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"

namespace {

using kernel_test::KernelCase;

// log |det A| and the sign of det A, A n x n column-major.
struct LogDeterminant {
  long double logMagnitude;
  int sign;
};

LogDeterminant logDeterminant(std::vector<long double> a, std::size_t n) {
  LogDeterminant det{0.0L, 1};
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row)
      if (std::fabs(a[row + col * n]) > std::fabs(a[pivot + col * n])) pivot = row;
    if (pivot != col) {
      for (std::size_t j = 0; j < n; ++j) std::swap(a[col + j * n], a[pivot + j * n]);
      det.sign = -det.sign;
    }
    const long double diagonal = a[col + col * n];
    det.logMagnitude += std::log(std::fabs(diagonal));
    if (diagonal < 0) det.sign = -det.sign;
    for (std::size_t row = col + 1; row < n; ++row) {
      const long double factor = a[row + col * n] / diagonal;
      for (std::size_t j = col + 1; j < n; ++j) a[row + j * n] -= factor * a[col + j * n];
    }
  }
  return det;
}

// S^-1 by Gauss-Jordan in long double, rounded to doubles.
std::vector<double> inverseOf(const std::vector<double>& S, std::size_t n) {
  std::vector<long double> a(S.begin(), S.end()), inv(n * n, 0.0L);
  for (std::size_t i = 0; i < n; ++i) inv[i + i * n] = 1.0L;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row)
      if (std::fabs(a[row + col * n]) > std::fabs(a[pivot + col * n])) pivot = row;
    for (std::size_t j = 0; j < n; ++j) {
      std::swap(a[col + j * n], a[pivot + j * n]);
      std::swap(inv[col + j * n], inv[pivot + j * n]);
    }
    const long double diagonal = a[col + col * n];
    for (std::size_t j = 0; j < n; ++j) {
      a[col + j * n] /= diagonal;
      inv[col + j * n] /= diagonal;
    }
    for (std::size_t row = 0; row < n; ++row) {
      if (row == col) continue;
      const long double factor = a[row + col * n];
      for (std::size_t j = 0; j < n; ++j) {
        a[row + j * n] -= factor * a[col + j * n];
        inv[row + j * n] -= factor * inv[col + j * n];
      }
    }
  }
  return std::vector<double>(inv.begin(), inv.end());
}

// A well-conditioned S and updates that scale column c_k of S by t_k (u_k =
// (t_k - 1) S e_{c_k}, distinct columns), so that the ratio is about the
// product of the t_k, which `scale` sets to far beyond the doubles; or,
// with scale 0, random updates on random (possibly repeated) columns.
struct RatioCase {
  std::uint32_t n, m;
  double scale;
  std::string name() const {
    return "N" + std::to_string(n) + "M" + std::to_string(m) +
           (scale == 0.0 ? std::string("Random") : "Scale1e" + std::to_string(std::lround(std::log10(scale))));
  }
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name(); }

class DeterminantRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(DeterminantRatio, MatchesLongDoubleDeterminants) {
  const RatioCase& rc = GetParam();
  std::mt19937_64 random(rc.n * 1009 + rc.m);
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  for (int trial = 0; trial < 5; ++trial) {
    const std::size_t n = rc.n;
    std::vector<double> S(n * n);
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) S[i + j * n] = (i == j ? 2.0 : 0.0) + spread(random) / std::sqrt(double(n));
    KernelCase c;
    c.n = rc.n;
    c.m = rc.m;
    c.Slater_inv = inverseOf(S, n);
    std::vector<std::uint32_t> columns(n);
    for (std::uint32_t j = 0; j < n; ++j) columns[j] = j + 1;
    std::shuffle(columns.begin(), columns.end(), random);
    for (std::uint32_t k = 0; k < rc.m; ++k) {
      const std::uint32_t column = rc.scale == 0.0 ? 1 + random() % n : columns[k];
      c.Updates_index.push_back(column);
      const double t = rc.scale * (k % 2 == 0 ? 1.0 : -1.0) * (1.0 + 0.5 * spread(random));
      for (std::size_t i = 0; i < n; ++i)
        c.Updates.push_back(rc.scale == 0.0 ? spread(random) : (t - 1.0) * S[i + (column - 1) * n]);
    }
    std::vector<long double> S_new(S.begin(), S.end());
    for (std::uint32_t k = 0; k < rc.m; ++k)
      for (std::size_t i = 0; i < n; ++i)
        S_new[i + (c.Updates_index[k] - 1) * n] += c.Updates[k * n + i];
    const LogDeterminant before = logDeterminant(std::vector<long double>(S.begin(), S.end()), n);
    const LogDeterminant after = logDeterminant(S_new, n);
    const long double expectedLog = after.logMagnitude - before.logMagnitude;

    const kernel_test::CheckedRun run = kernel_test::runChecked(c, 0.0, 1, 0);
    ASSERT_EQ(run.status, SM_SUCCESS) << "trial " << trial;
    const SM_DeterminantRatio& r = run.ratio;
    SCOPED_TRACE("trial " + std::to_string(trial) + ": ln|ratio| " + std::to_string(r.log_magnitude) +
                 ", expected " + std::to_string(static_cast<double>(expectedLog)));
    EXPECT_NEAR(r.log_magnitude, static_cast<double>(expectedLog), 1e-9 * (1.0 + std::fabs(r.log_magnitude)));
    EXPECT_EQ(std::signbit(r.significand), before.sign != after.sign);
    EXPECT_GE(std::fabs(r.significand), 0.5);
    EXPECT_LT(std::fabs(r.significand), 1.0);
    // ln |significand| + exponent ln 2 is the same logarithm.
    EXPECT_NEAR(std::log(std::fabs(r.significand)) + r.exponent * std::log(2.0), r.log_magnitude,
                1e-12 * (1.0 + std::fabs(r.log_magnitude)));
    // value is the same number as one double: infinite past the range.
    if (std::fabs(expectedLog) < 700) {
      EXPECT_EQ(r.value, std::ldexp(r.significand, static_cast<int>(r.exponent)));
    } else {
      EXPECT_TRUE(expectedLog > 0 ? std::isinf(r.value) : r.value == 0.0);
      EXPECT_EQ(std::signbit(r.value), std::signbit(r.significand));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DeterminantRatio,
    ::testing::Values(RatioCase{5, 3, 0.0}, RatioCase{40, 12, 0.0}, RatioCase{96, 40, 0.0},
                      RatioCase{24, 16, 1e30},   // about 1e480
                      RatioCase{128, 64, 1e6},   // about 1e384, with 64 factors
                      RatioCase{64, 64, 1e100}), // about 1e6400, past long double too: only logs are summed
    [](const auto& info) { return info.param.name(); });

}  // namespace
