// The factor's column a register of rows a division, in both builds of the
// vector loops (the AVX one where the processor has it): the bits of the
// plain expression at every row, every remainder of two registers of rows,
// with the factor's own column at each place, and quotients that overflow,
// underflow or round, and the largest magnitude among them; and the test of
// finiteness that lets a column take that loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "FactorColumn.hpp"
#include "VectorSteps.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FactorColumn, DividesAsThePlainExpressionDoes) {
  std::vector<std::pair<const char*, const sm_kernel::VectorSteps*>> builds{
      {"baseline build", &sm_kernel::kBaselineSteps}};
  if (sm_kernel::haveAvx()) builds.emplace_back("AVX build", &sm_kernel::kAvxSteps);
  if (sm_kernel::haveAvx512()) builds.emplace_back("AVX-512 build", &sm_kernel::kAvx512Steps);
  for (const auto& [name, steps] : builds) {
    SCOPED_TRACE(name);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-2.0, 2.0);
    const double betas[] = {3.0, -0.7, 1e-300, 1e300, 0.1};
    for (std::uint32_t n = 1; n <= 17; ++n) {  // two registers of eight and one row
      for (std::uint32_t c = 0; c < n; ++c) {
        for (const double beta : betas) {
          std::vector<double> v(n);
          for (double& x : v) x = spread(random);
          v[(c + 1) % n] = -0.0;
          if (n > 2) v[(c + 2) % n] = std::numeric_limits<double>::max();
          std::vector<double> expected(n);
          for (std::uint32_t i = 0; i < n; ++i) expected[i] = (i == c ? 1.0 : 0.0) - (1.0 * v[i]) / beta;
          double largest = 0.0;
          for (const double g : expected) largest = std::max(largest, std::fabs(g));
          EXPECT_EQ(steps->divideFactorColumn(v.data(), n, c, beta), largest)
              << "n = " << n << ", c = " << c << ", beta = " << beta;
          for (std::uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(expected[i]), std::bit_cast<std::uint64_t>(v[i]))
                << "n = " << n << ", c = " << c << ", beta = " << beta << ", row " << i;
        }
      }
    }
  }
}

TEST(FactorColumn, FindsEveryNonFiniteValue) {
  const double spoilers[] = {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  for (std::uint32_t n = 0; n <= 7; ++n) {
    std::vector<double> v(n, std::numeric_limits<double>::max());
    EXPECT_TRUE(sm_kernel::allFinite(v.data(), n)) << "n = " << n;
    for (std::uint32_t at = 0; at < n; ++at) {
      for (const double spoiler : spoilers) {
        std::vector<double> spoiled = v;
        spoiled[at] = spoiler;
        EXPECT_FALSE(sm_kernel::allFinite(spoiled.data(), n)) << "n = " << n << ", at " << at;
      }
    }
  }
}

}  // namespace
