// The kernel against the independent dense transcription, bit for bit, on
// seeded random inputs: small ones of every kind, and larger ones that take
// each route of the product.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RandomCases.hpp"
#include "RoutesTaken.hpp"
#include "WideCases.hpp"
#include "sherman_morrison.h"

namespace {

using kernel_test::CaseGenerator;
using kernel_test::KernelCase;
using kernel_test::RoutesTaken;
using kernel_test::WideCaseGenerator;
using sm_kernel::Route;

constexpr unsigned bit(Route route) { return kernel_test::routeBit(route); }

constexpr std::uint64_t kSeed = 20240611;
constexpr int kCases = 4000;

// The reference's result, or nothing where it breaks down.
bool referenceResult(const KernelCase& c, std::vector<double>& result) {
  result = c.Slater_inv;
  return dense_reference::tryDenseMaponiA3(result.data(), c.n, c.m, c.Updates.data(),
                                           c.Updates_index.data());
}

std::string describeCase(int number, const KernelCase& c) {
  return "case " + std::to_string(number) + ": n = " + std::to_string(c.n) +
         ", m = " + std::to_string(c.m);
}

TEST(KernelDifferential, AgreesBitForBitWithDenseReference) {
  CaseGenerator generator(kSeed);
  int breakdowns = 0, someNaN = 0, allNaN = 0, finite = 0, mismatches = 0;
  const RoutesTaken routes;
  std::string out = kernel_test::stdoutDuring([&] {
    for (int number = 0; number < kCases && mismatches < 5; ++number) {
      const KernelCase c = generator.next();
      std::vector<double> expected;
      if (!referenceResult(c, expected)) {
        ++breakdowns;  // the kernel would end the process; see the death test
        continue;
      }
      const std::vector<double> result = kernel_test::runKernel(c);
      const auto same = kernel_test::sameBits(expected, result);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << describeCase(number, c) << ": " << same.message();
      }
      int nans = 0;
      for (double v : result) nans += std::isnan(v);
      if (nans == 0) ++finite;
      if (nans > 0) ++someNaN;
      if (nans > 0 && nans == static_cast<int>(result.size())) ++allNaN;
    }
  });
  EXPECT_EQ(out, "");
  // The generated inputs do reach the paths they are meant to reach.
  EXPECT_GT(breakdowns, 100);
  EXPECT_GT(allNaN, 100);
  EXPECT_GT(someNaN, allNaN);
  EXPECT_GT(finite, kCases / 2);
  // Up to order 8 the tiny pass takes the calls (the padded cases below
  // take the small orders' passes both ways, and one update's own route),
  // and gives back others: those carry the vectors level by level (the
  // padded cases take the steps on the components); no update, and one
  // update's fall-back.
  EXPECT_TRUE(routes.took(bit(Route::TinyOrder) | bit(Route::TinyOrderFallBack) |
                          bit(Route::StepsLevelByLevel) | bit(Route::NoUpdates) |
                          bit(Route::SingleUpdateFallBack)));
}

// A case at order n + extra: S^-1 beside an identity block that no update
// touches (the updates' extra rows zero), the columns as they were.
KernelCase padded(const KernelCase& c, std::uint32_t extra) {
  KernelCase wide;
  wide.n = c.n + extra;
  wide.m = c.m;
  wide.Slater_inv.assign(std::size_t{wide.n} * wide.n, 0.0);
  for (std::uint32_t j = 0; j < wide.n; ++j)
    for (std::uint32_t i = 0; i < wide.n; ++i)
      wide.Slater_inv[i + std::size_t{j} * wide.n] =
          i < c.n && j < c.n ? c.Slater_inv[i + std::size_t{j} * c.n] : (i == j ? 1.0 : 0.0);
  wide.Updates.assign(std::size_t{wide.n} * wide.m, 0.0);
  for (std::uint32_t k = 0; k < c.m; ++k)
    for (std::uint32_t i = 0; i < c.n; ++i)
      wide.Updates[i + std::size_t{k} * wide.n] = c.Updates[i + std::size_t{k} * c.n];
  wide.Updates_index = c.Updates_index;
  return wide;
}

// The same kinds of input at orders from 17, where stage 2 takes its steps
// on the components (the small orders carry the vectors level by level) and
// the small orders' passes and one update's route take what the tiny pass
// takes below: the results the reference's bits, and where the reference
// breaks down the checked entry too, the inverse unchanged.
TEST(KernelDifferential, PaddedCasesAgreeOnTheComponentsSteps) {
  CaseGenerator generator(kSeed + 1);
  int compared = 0, breakdowns = 0, mismatches = 0;
  const RoutesTaken routes;
  std::string out = kernel_test::stdoutDuring([&] {
    for (int number = 0; number < kCases / 4 && mismatches < 5; ++number) {
      const KernelCase c = padded(generator.next(), 16);
      std::vector<double> expected;
      if (!referenceResult(c, expected)) {
        std::vector<double> inverse = c.Slater_inv;
        const SM_Status status = SM_update(inverse.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                                           c.Updates_index.data(), 0.0, nullptr, nullptr);
        EXPECT_EQ(status, SM_BREAKDOWN) << describeCase(number, c);
        EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, inverse)) << describeCase(number, c);
        ++breakdowns;
        continue;
      }
      const auto same = kernel_test::sameBits(expected, kernel_test::runKernel(c));
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << describeCase(number, c) << ": " << same.message();
      }
      ++compared;
    }
  });
  EXPECT_EQ(out, "");
  EXPECT_GT(breakdowns, 25);
  EXPECT_GT(compared, kCases / 8);
  EXPECT_TRUE(routes.took(bit(Route::StepsOnComponents) | bit(Route::SingleUpdate) |
                          bit(Route::PassesColumnByColumn) | bit(Route::PassesFactorByFactor)));
}

// The kernel breaks down exactly where the reference does: a sample of the
// generated break-downs, each in a child process.
TEST(KernelDifferentialDeathTest, BreaksDownWhereReferenceDoes) {
  CaseGenerator generator(kSeed);
  int checked = 0;
  for (int number = 0; number < kCases && checked < 8; ++number) {
    const KernelCase c = generator.next();
    std::vector<double> expected;
    if (referenceResult(c, expected) || number % 7 != 0) continue;
    SCOPED_TRACE(describeCase(number, c));
    kernel_test::expectBreakdown(c, std::to_string(number));
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

// Larger cases, one kind per route of the product. Each kind must also show,
// in a good share of its cases, the outcome that proves it took its route.
// In the build that counts routes, each kind must also take the routes of
// the product listed in `routes` (a set of bits, one per Route).
struct RouteKind {
  const char* name;
  KernelCase (WideCaseGenerator::*make)();
  bool (*reached)(const KernelCase&, const std::vector<double>& result);
  unsigned routes;
};

void PrintTo(const RouteKind& kind, std::ostream* os) { *os << kind.name; }

bool allFinite(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
bool allNaN(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isnan(v)) return false;
  return true;
}
bool someFinite(const std::vector<double>& values) {
  for (double v : values)
    if (std::isfinite(v)) return true;
  return false;
}
double largestMagnitude(const std::vector<double>& values) {
  double largest = 0.0;
  for (double v : values) largest = std::fmax(largest, std::fabs(v));
  return largest;
}
bool someZero(const std::vector<double>& values) {
  for (double v : values)
    if (v == 0.0) return true;
  return false;
}

class KernelRoutes : public ::testing::TestWithParam<RouteKind> {};

TEST_P(KernelRoutes, AgreeBitForBitWithDenseReference) {
  constexpr int kCasesPerKind = 60;
  const RouteKind& kind = GetParam();
  WideCaseGenerator generator(kSeed);
  int compared = 0, reached = 0, mismatches = 0;
  const RoutesTaken routes;
  std::string out = kernel_test::stdoutDuring([&] {
    for (int number = 0; number < kCasesPerKind && mismatches < 5; ++number) {
      const KernelCase c = (generator.*kind.make)();
      std::vector<double> expected;
      if (!referenceResult(c, expected)) continue;
      ++compared;
      const std::vector<double> result = kernel_test::runKernel(c);
      const auto same = kernel_test::sameBits(expected, result);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << describeCase(number, c) << ": " << same.message();
      }
      reached += kind.reached(c, result);
    }
  });
  EXPECT_EQ(out, "");
  EXPECT_GE(compared, kCasesPerKind / 2);
  EXPECT_GE(reached, compared / 3);
  EXPECT_TRUE(routes.took(kind.routes));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KernelRoutes,
    ::testing::Values(
        // Every way of stage 1 but streaming, and both ways of the small
        // orders' passes.
        RouteKind{"CleanFactorsFiniteColumns", &WideCaseGenerator::cleanCase,
                  [](const KernelCase&, const std::vector<double>& r) { return allFinite(r); },
                  bit(Route::BlockedInPlace) | bit(Route::SmallOrderPasses) |
                      bit(Route::VectorsWhole) | bit(Route::VectorsPacked) |
                      bit(Route::CoefficientsGatheredOnce) | bit(Route::PassesColumnByColumn) |
                      bit(Route::PassesFactorByFactor)},
        RouteKind{"NonFiniteInInverse", &WideCaseGenerator::nonFiniteInverseCase,
                  [](const KernelCase&, const std::vector<double>& r) { return !allFinite(r); },
                  bit(Route::ExactFinite) | bit(Route::ExactOneBadRow) | bit(Route::ExactAllNaN) |
                      bit(Route::SmallOrderFallBack)},
        // Some columns overflow, the others stay finite; stage 1 streamed
        // where a larger order has few updates.
        RouteKind{"OverflowPartWay", &WideCaseGenerator::overflowCase,
                  [](const KernelCase&, const std::vector<double>& r) {
                    return !allFinite(r) && someFinite(r);
                  },
                  bit(Route::BlockedInScratch) | bit(Route::BlockedThenAgain) |
                      bit(Route::SmallOrderFallBack) | bit(Route::VectorsStreamed)},
        // Elements close to the largest double: on small orders some within
        // the bound of the passes by the largest magnitude but not by their
        // sum, some past it; up to order 16 some within the tiny pass's bound
        // and some given back; finite results that large.
        RouteKind{"NearOverflow", &WideCaseGenerator::nearOverflowCase,
                  [](const KernelCase&, const std::vector<double>& r) {
                    return allFinite(r) && largestMagnitude(r) > std::ldexp(1.0, 1000);
                  },
                  bit(Route::TinyOrder) | bit(Route::TinyOrderFallBack) |
                      bit(Route::SmallOrderPassesLargest) | bit(Route::SmallOrderFallBack) |
                      bit(Route::BlockedInPlace)},
        RouteKind{"ZeroOrNaNLastDenominator", &WideCaseGenerator::lastDenominatorCase,
                  [](const KernelCase&, const std::vector<double>& r) { return allNaN(r); },
                  bit(Route::AllNaNResult)},
        RouteKind{"InfinityInFactor", &WideCaseGenerator::infiniteFactorCase,
                  [](const KernelCase&, const std::vector<double>& r) { return !allFinite(r); },
                  bit(Route::PastFinitePrefix) | bit(Route::ExactOneBadRow)},
        RouteKind{"InfiniteUpdateComponent", &WideCaseGenerator::infiniteUpdateCase,
                  [](const KernelCase&, const std::vector<double>& r) { return !allFinite(r); },
                  bit(Route::ExactFinite)},
        // Finite results with exact zeros, which must all be +0.0.
        RouteKind{"SignedZeros", &WideCaseGenerator::signedZeroCase,
                  [](const KernelCase&, const std::vector<double>& r) {
                    return allFinite(r) && someZero(r);
                  },
                  bit(Route::BlockedInPlace) | bit(Route::SmallOrderPasses)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
