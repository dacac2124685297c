// The dense helpers: first largest element, transposed copy, row-major product.
#include "Helpers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes over an array from new[]: the owner frees it with delete[] on return, after the returned
// vector has copied its elements. The array must hold at least size elements, and the caller must
// not use or delete it afterwards.
std::vector<double> taken(double* array, std::uint32_t size) {
  std::unique_ptr<double[]> owner(array);
  return std::vector<double>(array, array + size);
}

struct MaxIndexCase {
  // Also becomes the suffix of the generated test's name, so it has to be unique among the cases
  // and use only characters GoogleTest accepts there.
  const char* name;
  std::vector<double> vector;
  std::uint32_t expected;
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const MaxIndexCase& c, std::ostream* os) { *os << c.name; }

class KernelHelpersMaxIndex : public ::testing::TestWithParam<MaxIndexCase> {};

TEST_P(KernelHelpersMaxIndex, FindsFirstStrictlyLargest) {
  const MaxIndexCase& c = GetParam();
  EXPECT_EQ(getMaxIndex(c.vector.data(), static_cast<std::uint32_t>(c.vector.size())), c.expected);
}

// The NaN cases pin down the comparison. In {0.0, NaN, 0.5} the NaN is not greater than 0.0, so
// 0.5 is still measured against 0.0 and wins at index 2; in {NaN, 1.0, 2.0} nothing is greater
// than the NaN at the start, so index 0 stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelHelpersMaxIndex,
    ::testing::Values(MaxIndexCase{"TieGoesToLowest", {0.0, 1.0, 1.0}, 1},
                      MaxIndexCase{"FirstLarger", {0.0, 1.5, 1.2}, 1},
                      MaxIndexCase{"SecondLarger", {0.0, 0.5, 0.7}, 2},
                      MaxIndexCase{"NoZeroStart", {2.5, 2.7}, 1},
                      MaxIndexCase{"NegativesStartFromElementZero", {-1.0, -3.0, -2.0}, 0},
                      MaxIndexCase{"NaNPassedOver", {0.0, kNaN, 0.5}, 2},
                      MaxIndexCase{"NaNFirstBeatsNothing", {kNaN, 1.0, 2.0}, 0},
                      MaxIndexCase{"SignedZerosTie", {-0.0, 0.0}, 0},
                      MaxIndexCase{"InfinityWins", {1e308, kInf, kInf}, 1},
                      MaxIndexCase{"SingleElement", {3.0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KernelHelpers, TransposeExchangesPositions) {
  const std::vector<double> A = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // At order 3 the element at i * 3 + j moves to j * 3 + i: the 1 at index 1 (row 0, column 1)
  // lands at index 3.
  EXPECT_TRUE(sameBits({0, 3, 6, 1, 4, 7, 2, 5, 8}, taken(transpose(A.data(), 3), 9)));
}

TEST(KernelHelpers, TransposeCopiesIntoNewArray) {
  const double one = 2.5;
  double* B = transpose(&one, 1);
  // Compared before taken() frees B, while the pointer is still valid.
  EXPECT_NE(B, &one);
  EXPECT_TRUE(sameBits({2.5}, taken(B, 1)));
}

TEST(KernelHelpers, TransposingTwiceKeepsEveryBit) {
  const std::vector<std::uint64_t> bits = {
      0x8000000000000000,  // -0.0
      0x7ff8000000000123,  // NaN with a payload
      0xfff0000000000000,  // -inf
      0x0000000000000001,  // smallest subnormal
      0x7fefffffffffffff,  // largest finite
      0x3ff0000000000000,  // 1.0
      0x800fffffffffffff,  // largest negative subnormal
      0x0000000000000000,
      0x3fb999999999999a};  // 0.1
  std::vector<double> A;
  for (std::uint64_t b : bits) A.push_back(std::bit_cast<double>(b));
  std::unique_ptr<double[]> once(transpose(A.data(), 3));
  std::unique_ptr<double[]> twice(transpose(once.get(), 3));
  // Compared as integers, since by value a NaN would differ from itself and -0.0 would equal 0.0.
  for (std::size_t i = 0; i < bits.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(twice[i]), bits[i]) << "position " << i;
}

TEST(KernelHelpers, MatMulIsRowMajorAndAcceptsOneArrayTwice) {
  const std::vector<double> A = {1, 2, 3, 4};  // rows (1, 2), (3, 4)
  EXPECT_TRUE(sameBits({7, 10, 15, 22}, taken(matMul(A.data(), A.data(), 2), 4)));
  // Exchanging the columns of A tells the storage orders apart: row-major gives 2, 1, 4, 3,
  // column-major would give 3, 4, 1, 2. The square above comes out as 7, 10, 15, 22 either way.
  const std::vector<double> B = {0, 1, 1, 0};
  EXPECT_TRUE(sameBits({2, 1, 4, 3}, taken(matMul(A.data(), B.data(), 2), 4)));
}

TEST(KernelHelpers, MatMulByIdentityKeepsValuesButNotNegativeZero) {
  // Each -0.0 shares its column with negative values only, so every product
  // in its sum is -0.0 and only the +0.0 start makes the sum +0.0.
  const std::vector<double> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // -1e-310 is subnormal, so the test also fails if subnormals are flushed to zero.
  const std::vector<double> B = {-0.0, -0.1, -7.5, -1e-310, -0.0, -1e300, -3.0, -2.0, -0.0};
  EXPECT_TRUE(sameBits({0.0, -0.1, -7.5, -1e-310, 0.0, -1e300, -3.0, -2.0, 0.0},
                       taken(matMul(I.data(), B.data(), 3), 9)));
}

TEST(KernelHelpers, MatMulInfinityMeetingZeroGivesNaN) {
  const std::vector<double> I = {1, 0, 0, 1};
  const std::vector<double> B = {kInf, 1.0, 2.0, 3.0};
  // Column 0 of B holds inf and 2: row 0 sums 1*inf + 0*2, row 1 0*inf + 1*2.
  std::vector<double> C = taken(matMul(I.data(), B.data(), 2), 4);
  EXPECT_EQ(C[0], kInf);
  // The NaN comes from 0 * inf, so a product that skipped zero factors of A would fail here.
  // Column 1 of B is finite, which keeps C[3] at 0 * 1 + 1 * 3.
  EXPECT_TRUE(std::isnan(C[2]));
  EXPECT_EQ(C[3], 3.0);
}

TEST(KernelHelpers, MatMulSumsInAscendingOrder) {
  // Row 0 of A is all ones; column 0 of B holds 2^53, 1, -2^53. In ascending
  // order 2^53 + 1 rounds back to 2^53 and the sum is +0.0; adding the 1 last
  // would give 1.
  const double big = 0x1p53;
  const std::vector<double> A = {1, 1, 1, 0, 0, 0, 0, 0, 0};
  const std::vector<double> B = {big, 0, 0, 1, 0, 0, -big, 0, 0};
  std::vector<double> C = taken(matMul(A.data(), B.data(), 3), 9);
  // Checks the bits, so a sum of -0.0 would fail as well.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(C[0]), 0u);
}

TEST(KernelHelpers, OrderZeroGivesNewEmptyArraysAndReadsNothing) {
  // The element type is spelled out because it cannot be deduced from nullptr. An array of no
  // elements still has a non-null address from new[] and still has to be given back with delete[].
  double* B = transpose<double>(nullptr, 0);
  double* C = matMul<double>(nullptr, nullptr, 0);
  EXPECT_NE(B, nullptr);
  EXPECT_NE(C, nullptr);
  delete[] B;
  delete[] C;
}

TEST(KernelHelpers, WorkForOtherElementTypes) {
  const float v[] = {1.0f, 4.0f, 4.0f};
  EXPECT_EQ(getMaxIndex(v, 3), 1u);
  const int A[] = {1, 2, 3, 4};
  std::unique_ptr<int[]> C(matMul(A, A, 2));
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((std::vector<int>(C.get(), C.get() + 4)), (std::vector<int>{7, 10, 15, 22}));
  std::unique_ptr<int[]> T(transpose(A, 2));
  EXPECT_EQ((std::vector<int>(T.get(), T.get() + 4)), (std::vector<int>{1, 3, 2, 4}));
}

}  // namespace
