// Stage 1 on its own, each of its ways: the whole of a small S^-1 at once,
// and at orders past its blocks of rows and panels of columns (which the
// kernel's own tests stay below) streamed and packed: every y_{0,k}[i] the
// plain sum over j ascending from +0.0, bit for bit, and the bound on the
// magnitudes of each column (the sum of its magnitudes, or of its panel's
// with one or two updates), a NaN or an infinity where the column holds one.
#include "InitialVectors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "KernelTestSupport.hpp"
#include "VectorBuilds.hpp"

namespace {

using kernel_test::sameBits;

struct Size {
  std::uint32_t n, m;
  std::uint32_t padding;  // rows past n in every column of S^-1 and of the updates
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const Size& c, std::ostream* os) {
  *os << "n" << c.n << "m" << c.m << "padding" << c.padding;
}

class InitialVectors : public ::testing::TestWithParam<Size> {};

TEST_P(InitialVectors, SumInOrderAndMeasureEveryColumn) {
  const auto [n, m, padding] = GetParam();
  const std::size_t ld = n + padding;
  std::mt19937_64 random(n * 31 + m);
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  std::vector<double> S(ld * n), U(ld * m);
  for (double& s : S) s = random() % 5 == 0 ? -0.0 : spread(random);
  for (double& u : U) u = spread(random);
  // The padding holds infinities, which would show in every sum and
  // measure that read them.
  for (std::vector<double>* a : {&S, &U})
    for (std::size_t i = 0; i < a->size(); ++i)
      if (i % ld >= n) (*a)[i] = std::numeric_limits<double>::infinity();
  S[7 + 3 * ld] = std::numeric_limits<double>::quiet_NaN();  // column 3
  S[n - 1 + (n - 2) * ld] = -std::numeric_limits<double>::infinity();  // column n-2, last row

  std::vector<double> vectors(std::size_t{m} * sm_kernel::vectorStride(n));
  std::vector<double> panel(sm_kernel::panelCopySize(n)), bound(n), lanes(sm_kernel::kMaxLanes * n);
  const sm_kernel::UpdateVectors y{vectors.data(), sm_kernel::vectorStride(n)};
  sm_kernel::computeInitialVectors(S.data(), ld, n, m, U.data(), ld, y, panel.data(), bound.data(),
                                   lanes.data(), sm_kernel::planRoute(n, m),
                                   sm_kernel::chooseVectorSteps());

  for (std::uint32_t k = 0; k < m; ++k) {
    std::vector<double> expected(n, 0.0), actual(y.of(k + 1), y.of(k + 1) + n);
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint32_t j = 0; j < n; ++j) expected[i] = expected[i] + S[i + j * ld] * U[j + k * ld];
    EXPECT_TRUE(sameBits(expected, actual)) << "update " << k + 1;
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) sum += std::fabs(S[i + j * ld]);
    // What stage 3 relies on: NaN where the column holds a NaN, not finite
    // where it holds an infinity, and otherwise at least the column's sum of
    // magnitudes (up to the roundings of another order).
    if (j == 3) {
      EXPECT_TRUE(std::isnan(bound[j])) << "column " << j;
    } else if (j == n - 2) {
      EXPECT_FALSE(std::isfinite(bound[j])) << "column " << j;
    } else {
      EXPECT_TRUE(!(bound[j] < sum * (1 - 1e-13))) << "column " << j << ": " << bound[j] << " below " << sum;
    }
    // Measured column by column from many updates on: the sum itself.
    if (m > 2 && j != 3 && j != n - 2) {
      EXPECT_NEAR(bound[j], sum, sum * 1e-13) << "column " << j;
    }
  }
}

// Small enough to be taken whole, by one block of updates and by several,
// and up to the largest order taken whole with one block (rows past the last
// whole register in the padded one);
// packed in blocks of rows, the last one partial, and panels of columns, the
// last one partial (seven updates); the same with a partial last
// micro-panel and a partial last block of updates (thirteen); streamed, with
// one update (measured on the way), two and as many as one block of them;
// each way with padded columns too.
INSTANTIATE_TEST_SUITE_P(Sizes, InitialVectors,
                         ::testing::Values(Size{128, 7, 0}, Size{97, 13, 3}, Size{65, 3, 2},
                                           Size{600, 7, 0}, Size{601, 13, 0}, Size{1100, 1, 0},
                                           Size{530, 6, 0}, Size{599, 2, 0}, Size{600, 7, 5},
                                           Size{601, 13, 3}, Size{530, 6, 3}, Size{599, 2, 3},
                                           Size{256, 4, 0}, Size{251, 6, 2}),
                         [](const auto& info) {
                           // Appended piece by piece: GCC 12 warns falsely of an
                           // overlapping copy in a chain of operator+ here.
                           std::string name = "n";
                           name += std::to_string(info.param.n);
                           name += "m";
                           name += std::to_string(info.param.m);
                           name += "padding";
                           name += std::to_string(info.param.padding);
                           return name;
                         });

}  // namespace
