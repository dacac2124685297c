// The checked entry's promises on crafted cases: each invalid argument named
// with nothing touched, a break-down at every step under either threshold,
// the determinant ratio of a known case, and nothing written on standard
// output whatever happens.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"

namespace {

using kernel_test::columnMajor;
using kernel_test::KernelCase;
using kernel_test::sameBits;

// The arguments of one call, as plain values that a case may spoil.
struct Arguments {
  double* Slater_inv;
  std::uint32_t Slater_inv_ld, Dim, N_updates;
  const double* Updates;
  std::uint32_t Updates_ld;
  const std::uint32_t* Updates_index;
  double Threshold;
};

struct InvalidCase {
  const char* name;
  std::function<void(Arguments&)> spoil;
  std::int32_t argument;
  std::uint32_t update;  // the column number at fault, for Updates_index
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class InvalidArguments : public ::testing::TestWithParam<InvalidCase> {};

// n = 3, m = 2 on arrays that hold far fewer values than the spoiled sizes
// claim: a check that let such a call through would read past them.
TEST_P(InvalidArguments, NamedAndNothingTouched) {
  const InvalidCase& invalid = GetParam();
  const std::vector<double> before = columnMajor({{2, 0, 1}, {0, 1, 0}, {1, 0, 1}});
  std::vector<double> inverse = before;
  const std::vector<double> updates = {0.5, 0, 0, 0, 0.25, 0};
  std::uint32_t columns[] = {1, 3};
  Arguments a{inverse.data(), 3, 3, 2, updates.data(), 3, columns, 0.0};
  invalid.spoil(a);
  SM_DeterminantRatio ratio{7.0, 7.0, 7.0, 7};
  SM_Failure failure{-1, 99, 99.0};
  SM_Status status = SM_SUCCESS;
  const std::string out = kernel_test::stdoutDuring([&] {
    status = SM_update(a.Slater_inv, a.Slater_inv_ld, a.Dim, a.N_updates, a.Updates,
                       a.Updates_ld, a.Updates_index, a.Threshold, &ratio, &failure);
  });
  EXPECT_EQ(status, SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, invalid.argument);
  EXPECT_EQ(failure.update, invalid.update);
  EXPECT_EQ(failure.denominator, 0.0);
  EXPECT_TRUE(sameBits(before, inverse));
  EXPECT_EQ(ratio.value, 7.0);  // left as it was
  EXPECT_EQ(out, "");
}

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidArguments,
    ::testing::Values(
        InvalidCase{"NullInverse", [](Arguments& a) { a.Slater_inv = nullptr; },
                    SM_ARGUMENT_SLATER_INV, 0},
        InvalidCase{"InverseLeadingDimensionBelowOrder", [](Arguments& a) { a.Slater_inv_ld = 2; },
                    SM_ARGUMENT_SLATER_INV_LD, 0},
        // (2^31 - 1) * (2^32 - 1) + 2^31 elements: no byte count holds them.
        InvalidCase{"InverseExtentOverflows",
                    [](Arguments& a) {
                      a.Dim = 1u << 31;
                      a.Slater_inv_ld = kMax;
                    },
                    SM_ARGUMENT_SLATER_INV_LD, 0},
        InvalidCase{"OrderSquaredOverflows",
                    [](Arguments& a) {
                      a.Dim = 65536;
                      a.Slater_inv_ld = 65536;
                      a.Updates_ld = 65536;
                    },
                    SM_ARGUMENT_DIM, 0},
        InvalidCase{"OrderTimesUpdatesOverflows",
                    [](Arguments& a) {
                      a.Dim = 65535;
                      a.Slater_inv_ld = 65535;
                      a.Updates_ld = 65535;
                      a.N_updates = 65538;  // 65535 * 65537 is 2^32 - 1, which fits
                    },
                    SM_ARGUMENT_N_UPDATES, 0},
        InvalidCase{"MoreUpdatesThanTheStagesIndex",
                    [](Arguments& a) {
                      a.Dim = 1;
                      a.Slater_inv_ld = 1;
                      a.Updates_ld = 1;
                      a.N_updates = (1u << 26) + 1;
                    },
                    SM_ARGUMENT_N_UPDATES, 0},
        InvalidCase{"NullUpdates", [](Arguments& a) { a.Updates = nullptr; },
                    SM_ARGUMENT_UPDATES, 0},
        InvalidCase{"UpdatesLeadingDimensionBelowOrder", [](Arguments& a) { a.Updates_ld = 0; },
                    SM_ARGUMENT_UPDATES_LD, 0},
        InvalidCase{"NullColumnNumbers", [](Arguments& a) { a.Updates_index = nullptr; },
                    SM_ARGUMENT_UPDATES_INDEX, 0},
        InvalidCase{"ColumnZero",
                    [](Arguments& a) { const_cast<std::uint32_t*>(a.Updates_index)[1] = 0; },
                    SM_ARGUMENT_UPDATES_INDEX, 2},
        InvalidCase{"ColumnPastOrder",
                    [](Arguments& a) { const_cast<std::uint32_t*>(a.Updates_index)[0] = 4; },
                    SM_ARGUMENT_UPDATES_INDEX, 1},
        // A negative column number from a signed caller reads as above 2^31.
        InvalidCase{"ColumnNegativeFromSignedCaller",
                    [](Arguments& a) {
                      const_cast<std::uint32_t*>(a.Updates_index)[1] = static_cast<std::uint32_t>(-1);
                    },
                    SM_ARGUMENT_UPDATES_INDEX, 2},
        InvalidCase{"NegativeThreshold", [](Arguments& a) { a.Threshold = -1e-12; },
                    SM_ARGUMENT_THRESHOLD, 0},
        InvalidCase{"NaNThreshold",
                    [](Arguments& a) { a.Threshold = std::numeric_limits<double>::quiet_NaN(); },
                    SM_ARGUMENT_THRESHOLD, 0},
        // Several at once: the first in the order of the call is named.
        InvalidCase{"FirstOfSeveral",
                    [](Arguments& a) {
                      a.Updates = nullptr;
                      a.Threshold = -1.0;
                      a.Slater_inv_ld = 1;
                    },
                    SM_ARGUMENT_SLATER_INV_LD, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Arrays that no call reads may be null: an empty matrix, or no updates.
TEST(CheckedEntry, NullArraysThatAreNotReadAreAccepted) {
  SM_DeterminantRatio ratio{};
  SM_Failure failure{};
  EXPECT_EQ(SM_update(nullptr, 0, 0, 0, nullptr, 0, nullptr, 0.0, &ratio, &failure), SM_SUCCESS);
  std::vector<double> inverse = columnMajor({{-0.0, 1}, {2, std::nan("")}});
  const std::vector<double> before = inverse;
  EXPECT_EQ(SM_update(inverse.data(), 2, 2, 0, nullptr, 2, nullptr, 0.5, &ratio, &failure),
            SM_SUCCESS);
  EXPECT_TRUE(sameBits(before, inverse));
  EXPECT_EQ(ratio.value, 1.0);
  EXPECT_EQ(ratio.log_magnitude, 0.0);
  EXPECT_EQ(ratio.significand, 0.5);
  EXPECT_EQ(ratio.exponent, 1);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_NONE);
  EXPECT_EQ(failure.update, 0u);
}

// The test program's data set: both denominators are 1.0, and with padding
// the result is the documented inverse; null outputs are accepted.
TEST(CheckedEntry, BuiltInDataSetWithPaddingAndWithoutOutputs) {
  const KernelCase c = kernel_test::builtInCase();
  const std::vector<double> expected = kernel_test::builtInResult();
  const kernel_test::CheckedRun run = kernel_test::runChecked(c, 0.5, 3, 5);
  EXPECT_EQ(run.status, SM_SUCCESS);
  EXPECT_TRUE(sameBits(expected, run.inverse));
  EXPECT_TRUE(run.paddingKept);
  EXPECT_EQ(run.ratio.value, 1.0);
  std::vector<double> inverse = c.Slater_inv;
  EXPECT_EQ(SM_update(inverse.data(), 4, 4, 2, c.Updates.data(), 4, c.Updates_index.data(), 0.0,
                      nullptr, nullptr),
            SM_SUCCESS);
  EXPECT_TRUE(sameBits(expected, inverse));
}

// A break-down at step `step` of m. S^-1 is the identity and every update
// is zero at every other update's column, so no step changes a denominator:
// d_k = 1 + u_k[c_k] throughout, chosen in the order of |d_k|. The updates
// numbered below `step` get large denominators in falling order; the others
// small ones, all zero under threshold 0 (the first of them left is the one
// taken, and no swap has moved them), below the threshold otherwise.
struct BreakdownCase {
  std::uint32_t m, step;
  double threshold;
  std::string name() const {
    return "Step" + std::to_string(step) + "Of" + std::to_string(m) +
           (threshold == 0.0 ? "ExactZero" : "BelowThreshold");
  }
};

constexpr double kThreshold = 0x1p-9;

KernelCase breakdownCase(const BreakdownCase& b, std::vector<double>& denominators) {
  KernelCase c;
  c.n = b.m + 2;
  c.m = b.m;
  c.Slater_inv = kernel_test::identity(c.n);
  // Small ones of distinct magnitudes, the largest of them last, so that a
  // swap shows; all exact in binary, as are d - 1.
  const double small[] = {0x1.fp-10, -0x1p-10, 0x1p-11, -0x1p-12, 0.0};
  for (std::uint32_t k = 1; k <= b.m; ++k) {
    const double d = k < b.step ? 8.0 - k : b.threshold == 0.0 ? 0.0 : small[(b.m - k) % 5];
    denominators.push_back(d);
    c.Updates_index.push_back(c.n + 1 - k);  // columns n, n-1, ..
    for (std::uint32_t row = 1; row <= c.n; ++row) {
      const bool otherColumn = row + b.m >= c.n + 1 && row != c.n + 1 - k;
      c.Updates.push_back(row == c.n + 1 - k ? d - 1.0 : otherColumn ? 0.0 : 0.375 * k - row);
    }
  }
  return c;
}

void PrintTo(const BreakdownCase& c, std::ostream* os) { *os << c.name(); }

class Breakdowns : public ::testing::TestWithParam<BreakdownCase> {};

TEST_P(Breakdowns, ReportUpdateAndDenominatorAndKeepInverse) {
  const BreakdownCase& b = GetParam();
  std::vector<double> denominators;
  const KernelCase c = breakdownCase(b, denominators);
  // The update expected: the first small one under threshold 0, else the
  // small one of the largest magnitude (the first of equals).
  std::uint32_t expected = b.step;
  for (std::uint32_t k = b.step; k <= b.m; ++k)
    if (std::fabs(denominators[k - 1]) > std::fabs(denominators[expected - 1])) expected = k;
  kernel_test::CheckedRun run;
  const std::string out = kernel_test::stdoutDuring([&] { run = kernel_test::runChecked(c, b.threshold, 2, 1); });
  EXPECT_EQ(run.status, SM_BREAKDOWN);
  EXPECT_EQ(run.failure.argument, SM_ARGUMENT_NONE);
  EXPECT_EQ(run.failure.update, expected);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(run.failure.denominator),
            std::bit_cast<std::uint64_t>(denominators[expected - 1]));
  EXPECT_TRUE(sameBits(c.Slater_inv, run.inverse));
  EXPECT_TRUE(run.paddingKept);
  EXPECT_TRUE(std::isnan(run.ratio.value));  // left as it was
  EXPECT_EQ(out, "");
}

std::vector<BreakdownCase> breakdownCases() {
  std::vector<BreakdownCase> cases;
  for (double threshold : {0.0, kThreshold}) {
    cases.push_back({1, 1, threshold});
    for (std::uint32_t step = 1; step <= 5; ++step) cases.push_back({5, step, threshold});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, Breakdowns, ::testing::ValuesIn(breakdownCases()),
                         [](const auto& info) { return info.param.name(); });

// A denominator exactly at the threshold passes; the same case with the
// threshold one step above it breaks down at its last update.
TEST(CheckedEntry, DenominatorAtThresholdPasses) {
  std::vector<double> denominators;
  KernelCase c = breakdownCase({3, 4, 0.0}, denominators);  // 7, 6, 5: no break-down
  c.Updates[2 * c.n + c.Updates_index[2] - 1] = kThreshold - 1.0;  // d_3 = 2^-9
  const kernel_test::CheckedRun passes = kernel_test::runChecked(c, kThreshold);
  EXPECT_EQ(passes.status, SM_SUCCESS);
  EXPECT_EQ(passes.ratio.value, 7.0 * 6.0 * kThreshold);
  const kernel_test::CheckedRun fails = kernel_test::runChecked(c, std::nextafter(kThreshold, 1.0));
  EXPECT_EQ(fails.status, SM_BREAKDOWN);
  EXPECT_EQ(fails.failure.update, 3u);
  EXPECT_EQ(fails.failure.denominator, kThreshold);
}

// Where MaponiA3 leaves an all-NaN inverse (a zero last denominator, which
// it does not test), the checked entry reports a break-down.
TEST(CheckedEntry, ZeroLastDenominatorIsABreakdown) {
  const KernelCase c{2, 1, kernel_test::identity(2), {-1.0, 0.0}, {1}};
  for (double v : kernel_test::runKernel(c)) EXPECT_TRUE(std::isnan(v));
  const kernel_test::CheckedRun run = kernel_test::runChecked(c, 0.0);
  EXPECT_EQ(run.status, SM_BREAKDOWN);
  EXPECT_EQ(run.failure.update, 1u);
  EXPECT_EQ(run.failure.denominator, 0.0);
  EXPECT_TRUE(sameBits(c.Slater_inv, run.inverse));
}

TEST(CheckedEntry, EveryStatusHasItsText) {
  EXPECT_STREQ(SM_statusText(SM_SUCCESS), "success");
  EXPECT_STREQ(SM_statusText(SM_BREAKDOWN), "break-down");
  EXPECT_STREQ(SM_statusText(SM_INVALID_ARGUMENT), "invalid argument");
  EXPECT_STREQ(SM_statusText(SM_OUT_OF_MEMORY), "out of memory");
  EXPECT_STREQ(SM_statusText(4), "unknown status");
  EXPECT_STREQ(SM_statusText(-1), "unknown status");
}

}  // namespace
