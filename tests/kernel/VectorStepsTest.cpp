// The kernel's vector loops, both builds, against the plain loops they stand
// for: every length up to a few blocks of registers (so every remainder),
// with signed zeros, infinities, NaNs and values whose rounding shows the
// order of the operations. The kernel runs only the build its processor chooses; this
// checks the other one as well.
#include "VectorSteps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;
using sm_kernel::kMaxBlock;
using sm_kernel::VectorSteps;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Build {
  const char* name;
  const VectorSteps* steps;
  bool runsHere;
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const Build& c, std::ostream* os) { *os << c.name; }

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

// Every block width, depths from none to past a register's worth, every
// remainder of the rows, with and without a start vector (computed in
// place, as the kernel does).
TEST_P(VectorStepsBuild, AddProductsSumsInOrderFromTheStart) {
  for (std::uint32_t K = 1; K <= kMaxBlock; ++K) {
    for (std::uint32_t depth : {0u, 1u, 3u, 9u}) {
      for (std::uint32_t n = 0; n <= kLongest; ++n) {
        for (bool withStart : {false, true}) {
          SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                       ", n = " + std::to_string(n) + (withStart ? ", in place" : ", from +0.0"));
          std::vector<std::vector<double>> y(K), a(depth), b(K), expected(K);
          double* out[kMaxBlock];
          const double* in[kMaxBlock];
          const double* scales[kMaxBlock];
          std::vector<const double*> columns(depth);
          for (std::uint32_t t = 0; t < depth; ++t) columns[t] = (a[t] = values(n, true)).data();
          for (std::uint32_t r = 0; r < K; ++r) {
            y[r] = values(n, true);
            b[r] = values(depth, false);
            out[r] = y[r].data();
            in[r] = y[r].data();
            scales[r] = b[r].data();
            expected[r].resize(n);
            for (std::uint32_t i = 0; i < n; ++i) {
              double sum = withStart ? 0.0 + y[r][i] : 0.0;
              for (std::uint32_t t = 0; t < depth; ++t) sum = sum + a[t][i] * b[r][t];
              expected[r][i] = sum;
            }
          }
          steps().addProducts[K - 1](out, withStart ? in : nullptr, columns.data(), scales, depth, n);
          for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(expected[r], y[r])) << "output " << r;
        }
      }
    }
  }
}

// The bound itself passes, the next double above it, an infinity or a NaN
// anywhere fails; at DBL_MAX this is the test for finite values.
TEST_P(VectorStepsBuild, AllWithinFindsAnyLargerValueAnywhere) {
  for (double bound : {3.0, std::numeric_limits<double>::max()}) {
    for (std::uint32_t n = 0; n <= kLongest; ++n) {
      std::vector<double> x(n + 1, 0.5);
      x[n] = -bound;
      EXPECT_TRUE(steps().allWithin(x.data(), n + 1, bound)) << "n = " << n;
      for (double larger : {std::nextafter(bound, kInf), -kInf, kNaN}) {
        for (std::uint32_t i = 0; i <= n; ++i) {
          const double kept = x[i];
          x[i] = larger;
          EXPECT_FALSE(steps().allWithin(x.data(), n + 1, bound)) << "n = " << n << ", at " << i;
          x[i] = kept;
        }
      }
    }
  }
}

// The largest magnitude however the values fall into registers; a NaN
// anywhere makes it a NaN.
TEST_P(VectorStepsBuild, LargestMagnitudeWherever) {
  for (std::uint32_t n = 0; n <= kLongest; ++n) {
    for (std::uint32_t at = 0; at <= n; ++at) {
      std::vector<double> x(n);
      for (double& v : x) v = static_cast<double>(random_() % 97) / 16.0 - 3.0;  // |v| < 7.5
      if (at < n) x[at] = -7.5;  // the largest, at each place in turn
      double largest = 0.0;
      for (double v : x) largest = std::fmax(largest, std::fabs(v));
      EXPECT_TRUE(sameBits({largest}, {steps().largestMagnitude(x.data(), n)}))
          << "n = " << n << ", at " << at;
      if (at == n) continue;
      x[at] = kNaN;
      EXPECT_TRUE(std::isnan(steps().largestMagnitude(x.data(), n))) << "NaN at " << at;
      x[at] = -kInf;
      EXPECT_EQ(steps().largestMagnitude(x.data(), n), kInf) << "at " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, VectorStepsBuild,
    ::testing::Values(Build{"Baseline", &sm_kernel::kBaselineSteps, true},
                      Build{"Avx", &sm_kernel::kAvxSteps, sm_kernel::haveAvx()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
