// The kernel on small cases whose results are known exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "SM_MaponiA3.hpp"

namespace {

using kernel_test::identity;
using kernel_test::KernelCase;
using kernel_test::runKernel;
using kernel_test::sameBits;
using kernel_test::stdoutDuring;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GoldenCase {
  const char* name;
  KernelCase input;
  std::vector<double> expected;  // column-major, +0.0 where zero
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class KernelGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(KernelGolden, GivesExactResultSilently) {
  const GoldenCase& c = GetParam();
  std::vector<double> result;
  EXPECT_EQ(stdoutDuring([&] { result = runKernel(c.input); }), "");
  EXPECT_TRUE(sameBits(c.expected, result));  // bits: a -0.0 would not match +0.0
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelGolden,
    ::testing::Values(
        // Magnitudes 1.0 and 1.0 tie; order 1, 2; both denominators 1.0.
        GoldenCase{"BuiltInData", kernel_test::builtInCase(), kernel_test::builtInResult()},
        // y = 8, beta = 9, factor 1 - 8/9 = 0.11111111111111116, times 4: not
        // the correctly rounded 4/9 = 0x1.c71c71c71c71cp-2.
        GoldenCase{"SingleElementShowsOrderOfOperations", {1, 1, {4.0}, {2.0}, {1}},
                   {0.44444444444444464}},
        // Magnitudes 1.5 and 1.2: update 1 first. The other order would give
        // 0.6703910614525139 in position 0.
        GoldenCase{"PivotKeepsLargerFirst", {2, 2, identity(2), {0.5, 0.1, 0.1, 0.2}, {1, 2}},
                   {0x1.573d7f48f044bp-1, -0x1.c9a75461405b8p-5, -0x1.c9a75461405bap-5,
                    0x1.ad0cdf1b2c55dp-1}},
        // Magnitudes 0.5 and 0.7: update 2 first. The other order would give
        // -0.2941176470588236 in position 2.
        GoldenCase{"PivotTakesLargerSecond", {2, 2, identity(2), {-0.5, 0.1, 0.1, -0.3}, {1, 2}},
                   {0x1.0787878787878p+1, -0x1.2d2d2d2d2d2d3p-2, -0x1.2d2d2d2d2d2d3p-2,
                    0x1.7878787878788p+0}},
        // Magnitudes 1, 2, 3 at step 1: update 3 first, swapped with position 1,
        // so p = (0, 3, 2, 1). At step 2 updates 2 and 1 tie at 1.0 and the
        // lower position, update 2, goes next. A rotation, p = (0, 3, 1, 2),
        // would apply update 1 next and give 0.6633333333333333 in position 8.
        GoldenCase{"PivotSwapsRatherThanRotates",
                   {3, 3, identity(3), {0, 0.1, 0, 0.1, 1, 3, 0.1, 1, 2}, {1, 2, 3}},
                   {1.0, -0x1.999999999999ap-4, 0x1.999999999999ap-4, 0.0, 1.0, -1.0,
                    -0x1.1111111111111p-5, -0x1.51eb851eb851ep-2, 0x1.53a06d3a06d3bp-1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A NaN that only one operand passes on keeps its sign through the pivot
// step's difference y - alpha * y_chosen. Here S^-1 = {inf}: alpha =
// inf / inf is the processor's default NaN, negative, and so is every value
// after it; carried as y + y_chosen * (-alpha) it would come out positive.
TEST(KernelEdgeCases, NaNFromPivotStepKeepsItsSign) {
  const double inf = std::numeric_limits<double>::infinity();
  struct SignCase {
    const char* name;
    KernelCase input;
  };
  const SignCase cases[] = {
      {"OneByOne", {1, 2, {inf}, {0.5, 0.5}, {1, 1}}},
      {"TwoByTwo", {2, 2, {inf, 0.0, 0.0, 1.0}, {0.5, 0.0, 0.25, 0.0}, {1, 1}}},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> expected = c.input.Slater_inv;
    ASSERT_TRUE(dense_reference::tryDenseMaponiA3(expected.data(), c.input.n, c.input.m,
                                                  c.input.Updates.data(),
                                                  c.input.Updates_index.data()));
    const std::vector<double> result = runKernel(c.input);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expected[0]), 0xfff8000000000000u);
    for (std::size_t i = 0; i < result.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(result[i]), std::bit_cast<std::uint64_t>(expected[i]))
          << "position " << i << ": expected " << kernel_test::describe(expected[i]) << ", got "
          << kernel_test::describe(result[i]);
  }
}

TEST(KernelEdgeCases, NoUpdatesLeavesInverseBitForBit) {
  const std::vector<std::uint64_t> bits = {0x8000000000000000, 0x7ff8000000000abc,
                                           0x0000000000000001, 0xfff0000000000000,
                                           0x3fb999999999999a, 0x7fefffffffffffff,
                                           0xfff8000000000000, 0x0000000000000000,
                                           0xbff0000000000000};
  std::vector<double> inverse(bits.size());
  std::memcpy(inverse.data(), bits.data(), bits.size() * sizeof(double));
  std::string out = stdoutDuring([&] { MaponiA3(inverse.data(), 3, 0, nullptr, nullptr); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::memcmp(inverse.data(), bits.data(), bits.size() * sizeof(double)), 0);
}

// Denominators that leave every element NaN without a break-down: a last
// denominator of zero is never tested, and a NaN one is not a break-down.
struct NaNResultCase {
  const char* name;
  KernelCase input;
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const NaNResultCase& c, std::ostream* os) { *os << c.name; }

class KernelNaNResult : public ::testing::TestWithParam<NaNResultCase> {};

TEST_P(KernelNaNResult, ReturnsAllNaNSilently) {
  std::vector<double> result;
  EXPECT_EQ(stdoutDuring([&] { result = runKernel(GetParam().input); }), "");
  for (std::size_t i = 0; i < result.size(); ++i)
    EXPECT_TRUE(std::isnan(result[i])) << "position " << i << " holds " << result[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelNaNResult,
    ::testing::Values(
        NaNResultCase{"OnlyUpdateHasZeroDenominator", {2, 1, identity(2), {-1, 0}, {1}}},
        // Update 1 (magnitude 2) goes first and leaves update 2 at -1 + 1 = 0.
        NaNResultCase{"LastOfTwoHasZeroDenominator",
                      {3, 2, identity(3), {1, 0, 0, 0, -1, 0}, {1, 2}}},
        // No candidate above zero, so position 1 is taken: its NaN denominator
        // is not a break-down.
        NaNResultCase{"EveryCandidateNaN", {2, 2, identity(2), {kNaN, 0, 0, kNaN}, {1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
