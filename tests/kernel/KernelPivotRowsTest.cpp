// The rows of S^-1 that the updates replace (the pivot rows), which the
// product forms apart from the others: the dense transcription's bits where
// several updates share a column (each later one starts its row over),
// where those rows lie past the last whole micro-panel, and on both sides of
// the count of updates up to which their coefficients are gathered once for
// the whole call (in the build that counts routes, each side must take its
// own).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RoutePlan.hpp"
#include "RoutesTaken.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::routeBit;
using sm_kernel::Route;

struct Shape {
  const char* name;
  std::uint32_t n, m;
  std::uint32_t firstColumn, columnCount;  // the updates' columns cycle through these (0-based)
  std::uint32_t repeat;                    // each column this many times in a row
  unsigned routes = 0;                     // the routes it must take
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

KernelCase caseOf(const Shape& s) {
  std::mt19937_64 random(s.n * 1009 + s.m);
  return kernel_test::nearIdentityCase(s.n, s.m, random, [&s](std::uint32_t k) {
    return 1 + s.firstColumn + ((k - 1) / s.repeat) % s.columnCount;
  });
}

class KernelPivotRows : public ::testing::TestWithParam<Shape> {};

TEST_P(KernelPivotRows, AgreeBitForBitWithDenseReference) {
  const KernelCase c = caseOf(GetParam());
  std::vector<double> expected = c.Slater_inv;
  ASSERT_TRUE(dense_reference::tryDenseMaponiA3(expected.data(), c.n, c.m, c.Updates.data(),
                                                c.Updates_index.data()));
  const kernel_test::RoutesTaken routes;
  EXPECT_TRUE(kernel_test::sameBits(expected, kernel_test::runKernel(c)));
  EXPECT_TRUE(routes.took(GetParam().routes));
}

constexpr std::uint32_t kLimit = sm_kernel::kCoefficientMatrixLimit;

INSTANTIATE_TEST_SUITE_P(
    Shapes, KernelPivotRows,
    ::testing::Values(
        Shape{"DistinctColumnsOverSeveralGroups", 150, 40, 3, 40, 1},
        Shape{"ColumnsTakenInTurn", 61, 40, 0, 7, 1},
        Shape{"ColumnsTakenTwiceInARow", 61, 40, 2, 9, 2},
        Shape{"ColumnsPastTheLastWholeMicroPanel", 61, 24, 56, 5, 1},
        Shape{"CoefficientsGatheredOnce", 70, kLimit, 0, 70, 1,
              routeBit(Route::CoefficientsGatheredOnce)},
        Shape{"CoefficientsGatheredRowByRow", 70, kLimit + 1, 0, 70, 1,
              routeBit(Route::CoefficientsRowByRow)},
        Shape{"ManyUpdatesOnFewColumns", 29, kLimit + 40, 20, 9, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
