// The complex ratio alone, SM_updateComplexRatio, against SM_updateComplex:
// the same status, failure and ratio bit for bit on the differential cases
// (random, special values, lingering zeros, thresholds, break-downs at each
// position), with padded columns, the inverse never written; the same
// argument checks; the batch against one call per problem; the C++ face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ComplexCases.hpp"
#include "sherman_morrison_complex.hpp"

namespace {

using complex_test::C;
using complex_test::ComplexCase;
using complex_test::ComplexCaseGenerator;
using complex_test::sameBits;

// What an entry gave. The records start as the same values, so that a
// record an entry leaves alone compares equal only if the other left it
// alone too.
struct Outcome {
  SM_Status status;
  SM_ComplexFailure failure{-1, 99, {7.0, 7.0}};
  SM_ComplexDeterminantRatio ratio{{3.0, 3.0}, 3.0, 3.0, {3.0, 3.0}, 3};
};

::testing::AssertionResult sameOutcome(const Outcome& expected, const Outcome& actual) {
  const auto& e = expected;
  const auto& a = actual;
  if (a.status != e.status || a.failure.argument != e.failure.argument ||
      a.failure.update != e.failure.update)
    return ::testing::AssertionFailure()
           << "status " << a.status << " (SM_updateComplex " << e.status << "), argument "
           << a.failure.argument << " (" << e.failure.argument << "), update " << a.failure.update
           << " (" << e.failure.update << ")";
  if (!sameBits(e.failure.denominator, a.failure.denominator))
    return ::testing::AssertionFailure() << "denominator " << complex_test::describe(a.failure.denominator)
                                         << ", SM_updateComplex "
                                         << complex_test::describe(e.failure.denominator);
  if (!sameBits(e.ratio.value, a.ratio.value) || !sameBits(e.ratio.significand, a.ratio.significand) ||
      !sameBits(e.ratio.log_magnitude, a.ratio.log_magnitude) ||
      !sameBits(e.ratio.phase, a.ratio.phase) || e.ratio.exponent != a.ratio.exponent)
    return ::testing::AssertionFailure()
           << "ratio " << complex_test::describe(a.ratio.significand) << " * 2^" << a.ratio.exponent
           << ", SM_updateComplex " << complex_test::describe(e.ratio.significand) << " * 2^"
           << e.ratio.exponent;
  return ::testing::AssertionSuccess();
}

// Columns `ld` values apart, the padding filled with NaNs, which a sum that
// strayed into it would show.
std::vector<C> padColumns(const std::vector<C>& dense, std::uint32_t n, std::uint32_t columns,
                          std::uint32_t ld) {
  std::vector<C> padded(std::size_t{ld} * columns, C{NAN, NAN});
  for (std::uint32_t j = 0; j < columns; j++)
    for (std::uint32_t i = 0; i < n; i++) padded[i + std::size_t{j} * ld] = dense[i + j * n];
  return padded;
}

// SM_updateComplexRatio on padded copies gives SM_updateComplex's outcome
// and leaves every byte of the inverse as it was.
::testing::AssertionResult agreesWithUpdate(const ComplexCase& c, std::uint32_t pad) {
  Outcome expected, actual;
  std::vector<C> updated = c.Slater_inv;
  expected.status = SM_updateComplex(updated.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                                     c.Updates_index.data(), c.Threshold, &expected.ratio,
                                     &expected.failure);
  const std::uint32_t ldS = c.n + pad, ldU = c.n + pad / 2;
  const std::vector<C> inverse = padColumns(c.Slater_inv, c.n, c.n, ldS);
  const std::vector<C> updates = padColumns(c.Updates, c.n, c.m, ldU);
  const std::vector<C> before = inverse;
  actual.status = SM_updateComplexRatio(inverse.data(), ldS, c.n, c.m, updates.data(), ldU,
                                        c.Updates_index.data(), c.Threshold, &actual.ratio,
                                        &actual.failure);
  if (auto same = sameOutcome(expected, actual); !same) return same;
  if (std::memcmp(inverse.data(), before.data(), inverse.size() * sizeof(C)) != 0)
    return ::testing::AssertionFailure() << "inverse written";
  return ::testing::AssertionSuccess();
}

// The update's own differential cases: orders across its register blocks,
// counts on either side of the 8 updates held on the stack, duplicate
// columns (drawn at random), every kind of special value in either part,
// zero denominators reached after other updates, thresholds, and the
// break-downs at every position, by zero and by threshold.
TEST(ComplexRatioOnly, AgreesWithTheUpdate) {
  ComplexCaseGenerator generate(2029);
  std::vector<std::pair<std::string, ComplexCase>> cases;
  for (std::uint32_t n : {1u, 2u, 3u, 5u, 8u, 16u, 17u, 33u, 67u})
    for (std::uint32_t m : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 17u}) {
      if (m > 2 * n + 2) continue;
      cases.emplace_back("clean", generate.make(n, m, 0.0));
      cases.emplace_back("few special", generate.make(n, m, 0.02));
      cases.emplace_back("many special", generate.make(n, m, 0.3));
      cases.emplace_back("zeros", generate.lingeringZero(n, m));
      ComplexCase c = generate.make(n, m, 0.0);
      c.Threshold = generate.uniform(0.0, 2.0);
      cases.emplace_back("threshold", c);
    }
  for (std::uint32_t l = 1; l <= ComplexCaseGenerator::kBreakdownUpdates; l++)
    for (bool exactZero : {true, false})
      cases.emplace_back("break-down at " + std::to_string(l),
                         ComplexCaseGenerator::breakdownAt(l, exactZero));
  int breakdowns = 0;
  for (std::size_t number = 0; number < cases.size(); number++) {
    const auto& [kind, c] = cases[number];
    EXPECT_TRUE(agreesWithUpdate(c, number % 4)) << kind << ", n = " << c.n << ", m = " << c.m;
    SM_ComplexFailure failure;
    breakdowns += SM_updateComplexRatio(c.Slater_inv.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                                        c.Updates_index.data(), c.Threshold, nullptr,
                                        &failure) == SM_BREAKDOWN;
  }
  EXPECT_GT(breakdowns, 50) << "the cases reach the break-downs";
}

// Arguments SM_updateComplex refuses, refused with the same code and
// update, the ratio left alone.
TEST(ComplexRatioOnly, RefusesWhatTheUpdateRefuses) {
  C inverse[4] = {1.0, 0.0, 0.0, 1.0};
  const C updates[2] = {C{0.5, 0.5}, 0.0};
  const std::uint32_t good[1] = {1}, outside[2] = {1, 3};
  struct Call {
    const char* name;
    C* Slater_inv;
    std::uint32_t ld, Dim, N_updates;
    const C* Updates;
    std::uint32_t Updates_ld;
    const std::uint32_t* index;
    double Threshold;
  };
  const Call calls[] = {
      {"null inverse", nullptr, 2, 2, 1, updates, 2, good, 0.0},
      {"short inverse ld", inverse, 1, 2, 1, updates, 2, good, 0.0},
      {"extent past ptrdiff_t", inverse, UINT32_MAX, UINT32_MAX, 1, updates, 2, good, 0.0},
      {"order squared past 32 bits", inverse, 70000, 70000, 1, updates, 70000, good, 0.0},
      {"too many updates", inverse, 2, 2, (1u << 26) + 1, updates, 2, good, 0.0},
      {"null updates", inverse, 2, 2, 1, nullptr, 2, good, 0.0},
      {"short updates ld", inverse, 2, 2, 1, updates, 1, good, 0.0},
      {"null index", inverse, 2, 2, 1, updates, 2, nullptr, 0.0},
      {"column outside", inverse, 2, 2, 2, updates, 2, outside, 0.0},
      {"negative threshold", inverse, 2, 2, 1, updates, 2, good, -1.0},
      {"NaN threshold", inverse, 2, 2, 1, updates, 2, good, NAN},
  };
  for (const Call& call : calls) {
    Outcome expected, actual;
    expected.status = SM_updateComplex(call.Slater_inv, call.ld, call.Dim, call.N_updates,
                                       call.Updates, call.Updates_ld, call.index, call.Threshold,
                                       &expected.ratio, &expected.failure);
    actual.status = SM_updateComplexRatio(call.Slater_inv, call.ld, call.Dim, call.N_updates,
                                          call.Updates, call.Updates_ld, call.index,
                                          call.Threshold, &actual.ratio, &actual.failure);
    EXPECT_EQ(expected.status, SM_INVALID_ARGUMENT) << call.name;
    EXPECT_TRUE(sameOutcome(expected, actual)) << call.name;
  }
  // Nothing to do: a success with ratio 1, no array read.
  Outcome none;
  none.status = SM_updateComplexRatio(nullptr, 0, 0, 0, nullptr, 0, nullptr, 0.0, &none.ratio,
                                      &none.failure);
  EXPECT_EQ(none.status, SM_SUCCESS);
  EXPECT_EQ(none.ratio.value, C(1.0, 0.0));
  EXPECT_EQ(none.ratio.exponent, 1);
}

// The batch gives each problem's own call, at every thread count; problems
// may share one inverse, since none is written.
TEST(ComplexRatioOnlyBatch, GivesEachProblemsOwnCall) {
  ComplexCaseGenerator generate(2031);
  std::vector<ComplexCase> cases;
  for (std::uint32_t i = 0; i < 40; i++)
    cases.push_back(i % 5 == 4 ? generate.lingeringZero(1 + i, 1 + i % 11)
                               : generate.make(1 + i * 3, 1 + i % 11, 0.01));
  cases[7].Threshold = -1.0;  // invalid, touches nothing else
  std::vector<SM_ComplexProblem> problems;
  for (ComplexCase& c : cases)
    problems.push_back({c.Slater_inv.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                        c.Updates_index.data(), c.Threshold});
  problems.push_back(problems[3]);  // the same inverse twice
  const std::vector<ComplexCase> before = cases;
  for (const std::int32_t threads : {1, 3, 0}) {
    std::vector<SM_ComplexOutcome> outcomes(problems.size());
    const SM_Status status =
        SM_updateComplexRatioBatch(problems.data(), outcomes.data(), problems.size(), threads);
    SM_Status first = SM_SUCCESS;
    for (std::size_t i = 0; i < problems.size(); i++) {
      const SM_ComplexProblem& p = problems[i];
      Outcome want, got;
      want.ratio = {{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};
      want.status = SM_updateComplexRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                          p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                          &want.ratio, &want.failure);
      if (first == SM_SUCCESS) first = want.status;
      got.status = outcomes[i].status;
      got.failure = outcomes[i].failure;
      got.ratio = outcomes[i].ratio;
      EXPECT_TRUE(sameOutcome(want, got)) << "problem " << i << ", threads " << threads;
    }
    EXPECT_EQ(status, first) << "threads " << threads;
    EXPECT_EQ(outcomes[7].failure.argument, SM_ARGUMENT_THRESHOLD);
  }
  for (std::size_t i = 0; i < cases.size(); i++)
    EXPECT_TRUE(sameBits(before[i].Slater_inv, cases[i].Slater_inv)) << "inverse " << i << " written";
  SM_ComplexOutcome unused;
  EXPECT_EQ(SM_updateComplexRatioBatch(nullptr, &unused, 1, 1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateComplexRatioBatch(problems.data(), &unused, 1, -1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateComplexRatioBatch(nullptr, nullptr, 0, 1), SM_SUCCESS);
}

// The C++ face: the C entry's outcome over spans, a span too short refused
// as that argument, and the batch over spans.
TEST(ComplexRatioOnly, CxxFaceCallsTheCEntries) {
  namespace sm = sherman_morrison;
  ComplexCaseGenerator generate(2037);
  const ComplexCase c = generate.make(9, 3, 0.0);
  Outcome expected;
  expected.ratio = {{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};
  expected.status = SM_updateComplexRatio(c.Slater_inv.data(), c.n, c.n, c.m, c.Updates.data(),
                                          c.n, c.Updates_index.data(), 0.0, &expected.ratio,
                                          &expected.failure);
  ASSERT_EQ(expected.status, SM_SUCCESS);
  const sm::ComplexOutcome outcome = sm::updateRatio(c.Slater_inv, c.n, c.Updates, c.Updates_index);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::memcmp(&outcome.ratio, &expected.ratio, sizeof outcome.ratio), 0);
  const std::vector<C> shortInverse(c.Slater_inv.begin(), c.Slater_inv.end() - 1);
  const sm::ComplexOutcome refused =
      sm::updateRatio(shortInverse, c.n, c.n, c.Updates, c.n, c.Updates_index);
  EXPECT_EQ(refused.status, sm::Status::invalidArgument);
  EXPECT_EQ(refused.failure.argument, SM_ARGUMENT_SLATER_INV);

  std::vector<C> inverse = c.Slater_inv;
  const SM_ComplexProblem problems[2] = {
      sm::problem(inverse, c.n, c.n, c.Updates, c.n, c.Updates_index),
      sm::problem(inverse, c.n, c.n, c.Updates, c.n, c.Updates_index, -1.0)};
  SM_ComplexOutcome outcomes[2];
  EXPECT_EQ(sm::updateRatioBatch(problems, outcomes), sm::Status::invalidArgument);
  EXPECT_EQ(std::memcmp(&outcomes[0].ratio, &expected.ratio, sizeof expected.ratio), 0);
  EXPECT_EQ(outcomes[1].failure.argument, SM_ARGUMENT_THRESHOLD);
  EXPECT_EQ(sm::updateRatioBatch(problems, std::span<SM_ComplexOutcome>(outcomes, 1)),
            sm::Status::invalidArgument);
}

}  // namespace
