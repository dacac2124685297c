// The determinant ratio's product on its own: the plain product bit for bit
// while it stays among the normal doubles, the same roundings scaled beyond
// them, and the logarithm and special values.
#include "DeterminantRatio.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;

SM_DeterminantRatio ratioOf(std::initializer_list<double> denominators) {
  sm_kernel::RatioProduct product;
  for (double d : denominators) product.multiply(d);
  return product.ratio();
}

// The product of no denominator, bit for bit the kernel's constant for it.
TEST(DeterminantRatio, NoDenominatorIsOne) {
  for (const SM_DeterminantRatio& r : {ratioOf({}), sm_kernel::kRatioOfOne}) {
    EXPECT_TRUE(sameBits({1.0, 0.0, 0.5}, {r.value, r.log_magnitude, r.significand}));
    EXPECT_EQ(r.exponent, 1);
  }
}

TEST(DeterminantRatio, PlainProductWhileNormal) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-3.0, 3.0);
  for (int trial = 0; trial < 2000; ++trial) {
    sm_kernel::RatioProduct product;
    double plain = 1.0;
    for (int k = 0; k < 1 + trial % 40; ++k) {
      const double d = std::ldexp(spread(random), static_cast<int>(random() % 41) - 20);
      product.multiply(d);
      plain = plain * d;
    }
    const SM_DeterminantRatio r = product.ratio();
    ASSERT_TRUE(std::isnormal(plain));
    ASSERT_TRUE(sameBits({plain}, {r.value})) << "trial " << trial;
    EXPECT_EQ(r.value, std::ldexp(r.significand, static_cast<int>(r.exponent)));
  }
}

// 1e200 * 1e200 * 1e-300: the plain product overflows and stays infinite;
// the ratio keeps the roundings of each step, here reproduced by scaling the
// first factor into range by 2^-600 and back at the end (both exact).
TEST(DeterminantRatio, OverflowPartWayComesBack) {
  const SM_DeterminantRatio r = ratioOf({1e200, 1e200, 1e-300});
  const double scaled = std::ldexp((std::ldexp(1e200, -600) * 1e200) * 1e-300, 600);
  EXPECT_TRUE(sameBits({scaled}, {r.value}));
  EXPECT_TRUE(std::isinf(1e200 * 1e200 * 1e-300));
}

TEST(DeterminantRatio, BeyondTheDoublesOnlyTheLogarithmAndTheExponent) {
  const SM_DeterminantRatio big = ratioOf({-1e300, 1e300, 1e300, 1e300});
  EXPECT_EQ(big.value, -std::numeric_limits<double>::infinity());
  EXPECT_LT(big.significand, 0.0);
  EXPECT_NEAR(big.log_magnitude, 1200 * std::log(10.0), 1e-12 * 1200 * std::log(10.0));
  EXPECT_NEAR(std::log(-big.significand) + big.exponent * std::log(2.0), big.log_magnitude, 1e-9);
  const SM_DeterminantRatio small = ratioOf({1e-300, 1e-300});
  EXPECT_EQ(small.value, 0.0);
  EXPECT_NEAR(small.log_magnitude, -600 * std::log(10.0), 1e-12 * 600 * std::log(10.0));
}

// A subnormal denominator loses nothing: 3 * 2^-1060 times 2^1000.
TEST(DeterminantRatio, SubnormalDenominatorKeepsItsBits) {
  const SM_DeterminantRatio r = ratioOf({std::ldexp(3.0, -1060), 0x1p1000});
  EXPECT_EQ(r.value, std::ldexp(3.0, -60));
}

// Near 1, the logarithm is that of the value, to the last bit.
TEST(DeterminantRatio, LogarithmNearOneIsExact) {
  const double d = 1.0 - 0x1p-40;
  EXPECT_EQ(ratioOf({d}).log_magnitude, std::log(d));
  EXPECT_EQ(ratioOf({-3.0, 0.25}).log_magnitude, std::log(0.75));
}

TEST(DeterminantRatio, InfinitiesAndNaNsPropagate) {
  const double inf = std::numeric_limits<double>::infinity();
  const SM_DeterminantRatio nan = ratioOf({2.0, std::nan(""), 3.0});
  EXPECT_TRUE(std::isnan(nan.value));
  EXPECT_TRUE(std::isnan(nan.significand));
  EXPECT_TRUE(std::isnan(nan.log_magnitude));
  EXPECT_EQ(nan.exponent, 0);
  const SM_DeterminantRatio negative = ratioOf({inf, -2.0});
  EXPECT_EQ(negative.value, -inf);
  EXPECT_EQ(negative.log_magnitude, inf);
  EXPECT_EQ(negative.exponent, 0);
}

}  // namespace
