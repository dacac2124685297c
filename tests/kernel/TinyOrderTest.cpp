// The tiny orders' own pass against the routes it falls back on, bit for bit:
// the inverse, the break-down record and the ratio, on random inputs with
// special values, on break-downs at every step, and on either side of the
// threshold. In the build that counts routes, each kind of input shows
// whether the pass took its calls or gave them back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "RandomCases.hpp"
#include "RoutePlan.hpp"
#include "RoutesTaken.hpp"
#include "ScratchBlock.hpp"
#include "UpdateInverse.hpp"
#include "WideCases.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::routeBit;
using sm_kernel::BreakdownRule;
using sm_kernel::Route;

// One call's outcome on one of the two sides.
struct Outcome {
  std::vector<double> inverse;
  sm_kernel::Breakdown breakdown;
  SM_DeterminantRatio ratio;
};

// A ratio no call leaves: a result that keeps it was not written.
constexpr SM_DeterminantRatio kUntouchedRatio{-7.0, -7.0, -7.0, -7};

Outcome run(const KernelCase& c, BreakdownRule rule, bool withTinyOrder) {
  Outcome outcome{c.Slater_inv, {}, kUntouchedRatio};
  std::vector<unsigned char> workspace(sm_kernel::scratchBytes(c.n, c.m));
  const sm_kernel::UpdateCall call{outcome.inverse.data(), c.n,          c.n, c.m,
                                   c.Updates.data(),       c.n, c.Updates_index.data()};
  outcome.breakdown =
      withTinyOrder
          ? sm_kernel::updateInverseIn(call, rule, &outcome.ratio, workspace.data())
          : sm_kernel::updateInverseInWithoutTinyOrder(call, rule, &outcome.ratio, workspace.data());
  return outcome;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal bit for bit, NaNs included.
::testing::AssertionResult sameOutcome(const Outcome& tiny, const Outcome& other) {
  if (tiny.breakdown.update != other.breakdown.update ||
      !sameBits(tiny.breakdown.denominator, other.breakdown.denominator))
    return ::testing::AssertionFailure()
           << "break-down at update " << tiny.breakdown.update << " ("
           << kernel_test::describe(tiny.breakdown.denominator) << "), the other routes "
           << other.breakdown.update << " (" << kernel_test::describe(other.breakdown.denominator)
           << ")";
  const SM_DeterminantRatio &a = tiny.ratio, &b = other.ratio;
  if (!sameBits(a.value, b.value) || !sameBits(a.log_magnitude, b.log_magnitude) ||
      !sameBits(a.significand, b.significand) || a.exponent != b.exponent)
    return ::testing::AssertionFailure() << "ratios differ: " << kernel_test::describe(a.value)
                                         << " against " << kernel_test::describe(b.value);
  for (std::size_t i = 0; i < tiny.inverse.size(); ++i)
    if (!sameBits(tiny.inverse[i], other.inverse[i]))
      return ::testing::AssertionFailure()
             << "element " << i << ": " << kernel_test::describe(tiny.inverse[i])
             << " against " << kernel_test::describe(other.inverse[i]);
  return ::testing::AssertionSuccess();
}

// MaponiA3's rule, and SM_update's with thresholds around the denominators
// the cases make.
constexpr BreakdownRule kRules[] = {
    sm_kernel::kZeroAtPivotSteps, {0.0, true}, {0x1p-10, true}, {1e-3, true}, {0.5, true}};

struct CaseKind {
  const char* name;
  std::function<KernelCase(std::uint64_t number)> make;
  unsigned routes;  // routes the kind must take in the counting build
};

void PrintTo(const CaseKind& kind, std::ostream* os) { *os << kind.name; }

class TinyOrderAgainstOtherRoutes : public ::testing::TestWithParam<CaseKind> {};

TEST_P(TinyOrderAgainstOtherRoutes, SameBitsRecordAndRatio) {
  constexpr int kCasesPerKind = 600;
  const CaseKind& kind = GetParam();
  int mismatches = 0, breakdowns = 0, successes = 0;
  const kernel_test::RoutesTaken routes;
  for (int number = 0; number < kCasesPerKind && mismatches < 5; ++number) {
    const KernelCase c = kind.make(number);
    if (!sm_kernel::takesTinyOrderRoute(c.n, c.m)) continue;
    for (const BreakdownRule& rule : kRules) {
      const Outcome tiny = run(c, rule, true), other = run(c, rule, false);
      const auto same = sameOutcome(tiny, other);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "case " << number << " (n = " << c.n << ", m = " << c.m
                      << ", threshold " << rule.threshold << "): " << same.message();
      }
      ++(tiny.breakdown.update == 0 ? successes : breakdowns);
    }
  }
  EXPECT_GT(successes, 0);
  EXPECT_TRUE(routes.took(kind.routes));
}

// Orders 1 .. 16 from the random generators: the differential test's (up to
// order 8), and the wide kinds' cases that fall at order 16 or below.
CaseKind randomKind() {
  auto generator = std::make_shared<kernel_test::CaseGenerator>(20261225);
  return {"RandomWithSpecialValues", [generator](std::uint64_t) { return generator->next(); },
          routeBit(Route::TinyOrder) | routeBit(Route::TinyOrderFallBack)};
}

CaseKind wideKind(const char* name, KernelCase (kernel_test::WideCaseGenerator::*make)(),
                  unsigned routes) {
  auto generator = std::make_shared<kernel_test::WideCaseGenerator>(20261226);
  return {name,
          [generator, make](std::uint64_t) {
            KernelCase c = ((*generator).*make)();
            while (c.n > sm_kernel::kTinyOrderLargestOrder) c = ((*generator).*make)();
            return c;
          },
          routes};
}

// Order n = 8 or 16 with a diagonal inverse and distinct columns, each
// update with zeros at every update's column, so that no step changes a
// denominator and the steps take them by decreasing magnitude: from
// position `step` on they are all `small` (a tie, which goes to the lowest
// position), before it 2, 3, ... So the step of that position breaks down
// where `small` is below the threshold, and the last one is tested where the
// rule says so. The inverse's diagonal holds powers of two, so that each
// denominator is exactly the one asked for where (small - 1) + 1 is small.
KernelCase denominatorsFrom(std::uint32_t n, std::uint32_t m, std::uint32_t step, double small,
                            std::mt19937_64& random) {
  std::uniform_real_distribution<double> spread(-2.0, 2.0);
  KernelCase c{n, m, std::vector<double>(std::size_t{n} * n, 0.0), {}, {}};
  for (std::uint32_t i = 0; i < n; ++i) c.Slater_inv[i + i * n] = std::ldexp(1.0, int(i % 3) - 1);
  std::vector<std::uint32_t> columns(n);
  for (std::uint32_t i = 0; i < n; ++i) columns[i] = i + 1;
  std::shuffle(columns.begin(), columns.end(), random);
  c.Updates_index.assign(columns.begin(), columns.begin() + m);
  for (std::uint32_t i = 0; i < n * m; ++i) c.Updates.push_back(spread(random));
  for (std::uint32_t k = 0; k < m; ++k) {
    for (std::uint32_t column : c.Updates_index) c.Updates[k * n + column - 1] = 0.0;
    const double denominator = k + 1 < step ? 2.0 + k : small;
    const std::uint32_t row = c.Updates_index[k] - 1;
    c.Updates[k * n + row] = (denominator - 1.0) / c.Slater_inv[row + row * n];
  }
  return c;
}

// Every step of every count, for n = 8 and 16, with the small denominators
// zero, and just below, at and just above the thresholds 2^-10 and 0.5 of
// kRules.
CaseKind breakdownKind() {
  auto random = std::make_shared<std::mt19937_64>(20261227);
  return {"BreakdownAtEveryStep",
          [random](std::uint64_t number) {
            const std::uint32_t n = number % 2 ? 16 : 8;
            const std::uint32_t m = 1 + (number / 2) % n;
            const std::uint32_t step = 1 + (number / 32) % m;
            const double smalls[] = {0.0,   0x1p-11, 0x1p-10,         0x1p-9,
                                     0.5,   0.5 - 0x1p-53, 0.5 + 0x1p-52};
            const double small = smalls[(number / 7) % 7];
            return denominatorsFrom(n, m, step, small, *random);
          },
          routeBit(Route::TinyOrder) | routeBit(Route::TinyOrderFallBack)};
}

// One update at orders 1 .. 8, which has a pass of its own, on an inverse
// and an update mostly of zeros of either sign: every zero sum and product
// must keep the sign the other routes give it.
CaseKind signedZerosOneUpdateKind() {
  auto random = std::make_shared<std::mt19937_64>(20261228);
  return {"SignedZerosOneUpdate",
          [random](std::uint64_t number) {
            const std::uint32_t n = 1 + number % 8;
            std::uniform_int_distribution<int> pick(0, 19);
            const auto value = [&] {  // -0.0 or +0.0 four times in five, else -2 .. 1
              const int v = pick(*random);
              return v < 16 ? (v % 2 ? -0.0 : 0.0) : static_cast<double>(v - 18);
            };
            KernelCase c{n, 1, {}, {}, {1 + static_cast<std::uint32_t>(number / 8) % n}};
            for (std::uint32_t j = 0; j < n; ++j)
              for (std::uint32_t i = 0; i < n; ++i) c.Slater_inv.push_back(i == j ? 1.0 : value());
            for (std::uint32_t i = 0; i < n; ++i) c.Updates.push_back(value());
            return c;
          },
          routeBit(Route::TinyOrder)};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TinyOrderAgainstOtherRoutes,
    ::testing::Values(
        randomKind(), breakdownKind(), signedZerosOneUpdateKind(),
        wideKind("Clean", &kernel_test::WideCaseGenerator::cleanCase, routeBit(Route::TinyOrder)),
        wideKind("NonFiniteInInverse", &kernel_test::WideCaseGenerator::nonFiniteInverseCase,
                 routeBit(Route::TinyOrderFallBack)),
        wideKind("OverflowPartWay", &kernel_test::WideCaseGenerator::overflowCase,
                 routeBit(Route::TinyOrderFallBack)),
        wideKind("NearOverflow", &kernel_test::WideCaseGenerator::nearOverflowCase,
                 routeBit(Route::TinyOrder) | routeBit(Route::TinyOrderFallBack)),
        wideKind("ZeroOrNaNLastDenominator", &kernel_test::WideCaseGenerator::lastDenominatorCase,
                 routeBit(Route::TinyOrderFallBack)),
        wideKind("InfinityInFactor", &kernel_test::WideCaseGenerator::infiniteFactorCase,
                 routeBit(Route::TinyOrderFallBack)),
        wideKind("InfiniteUpdateComponent", &kernel_test::WideCaseGenerator::infiniteUpdateCase,
                 routeBit(Route::TinyOrderFallBack)),
        wideKind("SignedZeros", &kernel_test::WideCaseGenerator::signedZeroCase,
                 routeBit(Route::TinyOrder))),
    [](const auto& info) { return std::string(info.param.name); });

// The workspace of a call is the tiny orders' scratch too.
TEST(TinyOrderScratch, FitsInTheWorkspaceOfEveryTinyOrder) {
  for (std::uint32_t n = 1; n <= sm_kernel::kTinyOrderLargestOrder; ++n)
    for (std::uint32_t m = 1; m <= sm_kernel::kTinyOrderMostUpdates; ++m)
      EXPECT_LE(sm_kernel::tinyOrderScratchBytes(n, m), sm_kernel::scratchBytes(n, m))
          << "n = " << n << ", m = " << m;
}

}  // namespace
