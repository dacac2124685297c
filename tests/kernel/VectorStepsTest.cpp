// The kernel's vector loops, both builds, against the plain loops they stand
// for: every length up to a few registers (so every remainder), with signed
// zeros, infinities, NaNs and values whose rounding shows the order of the
// operations. The kernel runs only the build its processor chooses; this
// checks the other one as well.
#include "VectorSteps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;
using sm_kernel::kMaxScaled;
using sm_kernel::VectorSteps;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Build {
  const char* name;
  const VectorSteps* steps;
  bool runsHere;
};

class VectorStepsBuild : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    if (!GetParam().runsHere) GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " build";
  }
  const VectorSteps& steps() const { return *GetParam().steps; }

  // Values from a small pool that mixes specials with numbers whose sums
  // round differently in another order.
  std::vector<double> values(std::uint32_t n, bool specials) {
    const double pool[] = {1.0, 1e-16, -1.0, 3.0, 0.1, -0.0, 0.0, 1e308, -1e308, 0.7};
    const double special[] = {kInf, -kInf, kNaN};
    std::vector<double> v(n);
    for (double& x : v) x = specials && random_() % 8 == 0 ? special[random_() % 3] : pool[random_() % 10];
    return v;
  }

  std::mt19937_64 random_{7};
};

constexpr std::uint32_t kLongest = 19;

TEST_P(VectorStepsBuild, AddScaledSumsInOrder) {
  for (std::uint32_t q = 1; q <= kMaxScaled; ++q) {
    for (std::uint32_t n = 0; n <= kLongest; ++n) {
      SCOPED_TRACE("q = " + std::to_string(q) + ", n = " + std::to_string(n));
      std::vector<double> y = values(n, true), expected = y;
      std::vector<std::vector<double>> v;
      const double* pointers[kMaxScaled];
      const std::vector<double> a = values(q, false);
      for (std::uint32_t t = 0; t < q; ++t) v.push_back(values(n, true));
      for (std::uint32_t t = 0; t < q; ++t) pointers[t] = v[t].data();
      for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t t = 0; t < q; ++t) expected[i] = expected[i] + v[t][i] * a[t];
      steps().addScaled[q - 1](y.data(), pointers, a.data(), n);
      EXPECT_TRUE(sameBits(expected, y));
    }
  }
}

TEST_P(VectorStepsBuild, CopyPlusZeroClearsOnlyTheSignOfZeros) {
  for (std::uint32_t n = 0; n <= kLongest; ++n) {
    const std::vector<double> from = values(n, true);
    std::vector<double> to(n, 5.0), expected(n);
    for (std::uint32_t i = 0; i < n; ++i) expected[i] = from[i] == 0.0 ? 0.0 : from[i];
    steps().copyPlusZero(to.data(), from.data(), n);
    EXPECT_TRUE(sameBits(expected, to)) << "n = " << n;
  }
}

TEST_P(VectorStepsBuild, AllFiniteFindsAnyInfinityOrNaNAnywhere) {
  for (std::uint32_t n = 0; n <= kLongest; ++n) {
    std::vector<double> x = values(n, false);
    x.push_back(std::numeric_limits<double>::max());  // finite, however large
    EXPECT_TRUE(steps().allFinite(x.data(), n + 1)) << "n = " << n;
    for (double special : {kInf, -kInf, kNaN}) {
      for (std::uint32_t i = 0; i <= n; ++i) {
        const double kept = x[i];
        x[i] = special;
        EXPECT_FALSE(steps().allFinite(x.data(), n + 1)) << "n = " << n << ", at " << i;
        x[i] = kept;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, VectorStepsBuild,
    ::testing::Values(Build{"Baseline", &sm_kernel::kBaselineSteps, true},
                      Build{"Avx", &sm_kernel::kAvxSteps, sm_kernel::haveAvx()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
