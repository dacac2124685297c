// The complex checked entries against the dense complex reference, bit for
// bit: random and special-valued cases, break-downs at every position,
// agreement with the real entry on real problems, the argument checks, the
// workspace entry and the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ComplexCases.hpp"
#include "ComplexDenseReference.hpp"
#include "sherman_morrison_complex.hpp"

// The records' layout with std::complex<double>, as ComplexFromC.c finds
// it with double _Complex.
static_assert(sizeof(SM_DoubleComplex) == 16 && alignof(SM_DoubleComplex) == 8);
static_assert(offsetof(SM_ComplexDeterminantRatio, log_magnitude) == 16 &&
              offsetof(SM_ComplexDeterminantRatio, phase) == 24 &&
              offsetof(SM_ComplexDeterminantRatio, significand) == 32 &&
              offsetof(SM_ComplexDeterminantRatio, exponent) == 48 &&
              sizeof(SM_ComplexDeterminantRatio) == 56);
static_assert(offsetof(SM_ComplexFailure, denominator) == 8 && sizeof(SM_ComplexOutcome) == 88 &&
              sizeof(SM_ComplexProblem) == 56);

namespace {

using complex_test::C;
using complex_test::ComplexCase;
using complex_test::ComplexCaseGenerator;
using complex_test::sameBits;

struct EntryResult {
  SM_Status status;
  SM_ComplexFailure failure;
  SM_ComplexDeterminantRatio ratio;
  std::vector<C> inverse;
};

EntryResult runEntry(const ComplexCase& c) {
  EntryResult r{};
  r.inverse = c.Slater_inv;
  r.status = SM_updateComplex(r.inverse.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                              c.Updates_index.data(), c.Threshold, &r.ratio, &r.failure);
  return r;
}

// The entry's status, failure and inverse against the reference's.
void expectAsReference(const ComplexCase& c, const std::string& what) {
  SCOPED_TRACE(what + " n=" + std::to_string(c.n) + " m=" + std::to_string(c.m));
  const complex_reference::Outcome expected =
      complex_reference::update(c.Slater_inv, c.n, c.m, c.Updates, c.Updates_index, c.Threshold);
  const EntryResult actual = runEntry(c);
  ASSERT_EQ(actual.status, expected.brokeDown ? SM_BREAKDOWN : SM_SUCCESS);
  EXPECT_EQ(actual.failure.update, expected.update);
  EXPECT_TRUE(sameBits(actual.failure.denominator, expected.denominator))
      << complex_test::describe(actual.failure.denominator);
  EXPECT_TRUE(sameBits(expected.inverse, actual.inverse));
}

TEST(ComplexEntry, OneByOneShowsTheOrderOfOperations) {
  // y = 8, d = 9, g = 1 - 8/9 = 0.11111111111111116: the result is
  // 0.44444444444444464, not the correctly rounded 4/9.
  ComplexCase c{1, 1, {C{4.0, 0.0}}, {C{2.0, 0.0}}, {1}};
  const EntryResult r = runEntry(c);
  ASSERT_EQ(r.status, SM_SUCCESS);
  EXPECT_EQ(r.inverse[0].real(), 0.44444444444444464);
  EXPECT_TRUE(sameBits(r.inverse[0].imag(), 0.0));
  EXPECT_EQ(r.ratio.value, C(9.0, 0.0));
  // A purely imaginary update: y = 8i, d = 1 + 8i.
  c.Updates = {C{0.0, 2.0}};
  const EntryResult i = runEntry(c);
  ASSERT_EQ(i.status, SM_SUCCESS);
  EXPECT_TRUE(sameBits(complex_reference::update(c.Slater_inv, 1, 1, c.Updates, {1}, 0.0).inverse,
                       i.inverse));
  EXPECT_EQ(i.ratio.value, C(1.0, 8.0));
}

// Random orders across the register blocks (16 rows, 4 updates, 4 columns,
// 16 columns a group) and their tails, clean and with special values in
// either part.
TEST(ComplexEntry, AgreesWithTheDenseReference) {
  ComplexCaseGenerator generate(29);
  const std::uint32_t orders[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 33, 40, 67};
  for (std::uint32_t n : orders)
    for (std::uint32_t m : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 17u}) {
      if (m > 2 * n + 2) continue;
      expectAsReference(generate.make(n, m, 0.0), "clean");
      expectAsReference(generate.make(n, m, 0.02), "few special");
      expectAsReference(generate.make(n, m, 0.3), "many special");
      expectAsReference(generate.lingeringZero(n, m), "zeros");
      ComplexCase c = generate.make(n, m, 0.0);
      c.Threshold = generate.uniform(0.0, 2.0);
      expectAsReference(c, "threshold");
    }
}

// Columns long enough that the loops request rows ahead of the block they
// work on, in both stages for one and two updates, whose passes over the
// rows are as long; with a tail of rows past the last whole block.
TEST(ComplexEntry, LongColumnsAgreeWithTheDenseReference) {
  ComplexCaseGenerator generate(31);
  for (std::uint32_t m : {1u, 2u, 4u}) {
    expectAsReference(generate.make(530, m, 0.0), "clean");
    expectAsReference(generate.make(530, m, 0.02), "few special");
    expectAsReference(generate.lingeringZero(530, m), "zeros");
  }
}

// Columns a multiple of 4 KiB apart lie on the same sets of the first-level
// cache, where one update reads S^-1 in other passes and asks for its lines
// ahead in both stages: at 256 rows as the benchmark's matrix stands, and
// padded at orders on either side, with tails of rows past the last block.
// Each result matches the reference's; the padding keeps its NaNs.
TEST(ComplexEntry, ColumnsOnTheSameCacheSetsAgreeWithTheDenseReference) {
  ComplexCaseGenerator generate(37);
  struct Shape {
    std::uint32_t n, ld;
  };
  for (const Shape shape : {Shape{256, 256}, Shape{37, 256}, Shape{300, 512}})
    for (std::uint32_t m : {1u, 2u})
      for (double special : {0.0, 0.02}) {
        const std::uint32_t n = shape.n, ld = shape.ld;
        SCOPED_TRACE("n=" + std::to_string(n) + " ld=" + std::to_string(ld) +
                     " m=" + std::to_string(m) + " special=" + std::to_string(special));
        const ComplexCase c = generate.make(n, m, special);
        const complex_reference::Outcome expected =
            complex_reference::update(c.Slater_inv, n, m, c.Updates, c.Updates_index, 0.0);
        std::vector<C> inverse(std::size_t{ld} * n, C{NAN, NAN});
        for (std::uint32_t j = 0; j < n; j++)
          std::copy_n(c.Slater_inv.begin() + std::size_t{j} * n, n,
                      inverse.begin() + std::size_t{j} * ld);
        SM_ComplexFailure failure{};
        const SM_Status status = SM_updateComplex(inverse.data(), ld, n, m, c.Updates.data(), n,
                                                  c.Updates_index.data(), 0.0, nullptr, &failure);
        ASSERT_EQ(status, expected.brokeDown ? SM_BREAKDOWN : SM_SUCCESS);
        if (expected.brokeDown) continue;
        std::vector<C> columns(std::size_t{n} * n), padding;
        for (std::uint32_t j = 0; j < n; j++) {
          const auto column = inverse.begin() + std::size_t{j} * ld;
          std::copy_n(column, n, columns.begin() + std::size_t{j} * n);
          padding.insert(padding.end(), column + n, column + ld);
        }
        EXPECT_TRUE(sameBits(expected.inverse, columns));
        EXPECT_TRUE(sameBits(std::vector<C>(padding.size(), C{NAN, NAN}), padding));
      }
}

// S^-1 = I and updates a_k e_k in distinct columns: the denominators 1 + a_k
// stay as they are, and the pivot takes them by decreasing magnitude. With
// the denominators from position l on zero (or below the threshold), the
// break-down comes at step l, for every l, the last one included, and
// reports the first update left with its denominator.
TEST(ComplexEntry, BreaksDownAtEachPosition) {
  const std::uint32_t m = ComplexCaseGenerator::kBreakdownUpdates;
  const std::uint32_t* byMagnitude = ComplexCaseGenerator::kBreakdownOrder;
  const C* denominators = ComplexCaseGenerator::kBreakdownDenominators;
  for (std::uint32_t l = 1; l <= m; l++)
    for (bool exactZero : {true, false}) {
      const ComplexCase c = ComplexCaseGenerator::breakdownAt(l, exactZero);
      SCOPED_TRACE("position " + std::to_string(l) + (exactZero ? " exact zero" : " threshold"));
      const EntryResult r = runEntry(c);
      ASSERT_EQ(r.status, SM_BREAKDOWN);
      if (exactZero) {  // the first of the zeros left, in the order of the swaps
        bool zeroed = false;
        for (std::uint32_t a = l; a <= m; a++) zeroed = zeroed || r.failure.update == byMagnitude[a - 1];
        EXPECT_TRUE(zeroed) << r.failure.update;
        EXPECT_TRUE(r.failure.denominator == C(0.0, 0.0));
      } else {
        EXPECT_EQ(r.failure.update, byMagnitude[l - 1]);
        EXPECT_TRUE(sameBits(r.failure.denominator, denominators[byMagnitude[l - 1] - 1]));
      }
      EXPECT_TRUE(sameBits(c.Slater_inv, r.inverse)) << "the inverse is left as it was";
      expectAsReference(c, "reference");
    }
}

// A real problem through the complex entry: the real parts are SM_update's
// bits, the imaginary parts zero, the ratio the real one. Zeros of either
// sign in the imaginary parts of S^-1 and of the updates: the half of
// y = S^-1 u taken from them sums zeros from +0, so it is +0 whatever
// their signs, and takes nothing from the real half.
TEST(ComplexEntry, RealProblemsGiveTheRealEntrysBits) {
  ComplexCaseGenerator generate(7);
  for (std::uint32_t n : {1u, 4u, 16u, 23u, 64u, 100u})
    for (std::uint32_t m : {1u, 2u, 4u, 7u, 16u}) {
      ComplexCase c = generate.make(n, m, 0.0);
      for (auto& x : c.Slater_inv) x.imag(generate.chance(0.5) ? 0.0 : -0.0);
      for (auto& x : c.Updates) x.imag(generate.chance(0.5) ? 0.0 : -0.0);
      for (std::size_t i = 0; i < c.Slater_inv.size(); i += 7) c.Slater_inv[i].real(-0.0);
      std::vector<double> real(n * n), updates(n * m);
      for (std::size_t i = 0; i < real.size(); i++) real[i] = c.Slater_inv[i].real();
      for (std::size_t i = 0; i < updates.size(); i++) updates[i] = c.Updates[i].real();
      SM_DeterminantRatio realRatio;
      ASSERT_EQ(SM_update(real.data(), n, n, m, updates.data(), n, c.Updates_index.data(), 0.0,
                          &realRatio, nullptr),
                SM_SUCCESS);
      const EntryResult r = runEntry(c);
      ASSERT_EQ(r.status, SM_SUCCESS);
      std::vector<C> expected(n * n);
      for (std::size_t i = 0; i < expected.size(); i++) expected[i] = C{real[i], 0.0};
      EXPECT_TRUE(sameBits(expected, r.inverse)) << "n=" << n << " m=" << m;
      EXPECT_EQ(r.ratio.significand.real(), realRatio.significand);
      EXPECT_EQ(r.ratio.significand.imag(), 0.0);
      EXPECT_EQ(r.ratio.exponent, realRatio.exponent);
    }
}

TEST(ComplexEntry, ChecksItsArgumentsInTheOrderOfTheCall) {
  C inverse[4] = {1.0, 0.0, 0.0, 1.0};
  const C updates[2] = {C{0.5, 0.5}, 0.0};
  const std::uint32_t good[1] = {1}, outside[2] = {1, 3};
  struct Case {
    const char* name;
    C* Slater_inv;
    std::uint32_t ld, Dim, N_updates;
    const C* Updates;
    std::uint32_t Updates_ld;
    const std::uint32_t* index;
    double Threshold;
    std::int32_t argument;
    std::uint32_t update;
  };
  const Case cases[] = {
      {"null inverse", nullptr, 2, 2, 1, updates, 2, good, 0.0, SM_ARGUMENT_SLATER_INV, 0},
      {"short inverse ld", inverse, 1, 2, 1, updates, 2, good, 0.0, SM_ARGUMENT_SLATER_INV_LD, 0},
      {"extent past ptrdiff_t", inverse, UINT32_MAX, UINT32_MAX, 1, updates, 2, good, 0.0,
       SM_ARGUMENT_SLATER_INV_LD, 0},
      {"order squared past 32 bits", inverse, 70000, 70000, 1, updates, 70000, good, 0.0,
       SM_ARGUMENT_DIM, 0},
      {"too many updates", inverse, 2, 2, (1u << 26) + 1, updates, 2, good, 0.0,
       SM_ARGUMENT_N_UPDATES, 0},
      {"null updates", inverse, 2, 2, 1, nullptr, 2, good, 0.0, SM_ARGUMENT_UPDATES, 0},
      {"short updates ld", inverse, 2, 2, 1, updates, 1, good, 0.0, SM_ARGUMENT_UPDATES_LD, 0},
      {"null index", inverse, 2, 2, 1, updates, 2, nullptr, 0.0, SM_ARGUMENT_UPDATES_INDEX, 0},
      {"column outside", inverse, 2, 2, 2, updates, 1 + 1, outside, 0.0,
       SM_ARGUMENT_UPDATES_INDEX, 2},
      {"negative threshold", inverse, 2, 2, 1, updates, 2, good, -1.0, SM_ARGUMENT_THRESHOLD, 0},
      {"NaN threshold", inverse, 2, 2, 1, updates, 2, good, NAN, SM_ARGUMENT_THRESHOLD, 0},
  };
  for (const Case& c : cases) {
    SM_ComplexFailure failure{-1, 99, {7.0, 7.0}};
    SM_ComplexDeterminantRatio ratio{{3.0, 3.0}, 3.0, 3.0, {3.0, 3.0}, 3};
    EXPECT_EQ(SM_updateComplex(c.Slater_inv, c.ld, c.Dim, c.N_updates, c.Updates, c.Updates_ld,
                               c.index, c.Threshold, &ratio, &failure),
              SM_INVALID_ARGUMENT)
        << c.name;
    EXPECT_EQ(failure.argument, c.argument) << c.name;
    EXPECT_EQ(failure.update, c.update) << c.name;
    EXPECT_EQ(failure.denominator, C(0.0, 0.0)) << c.name;
    EXPECT_EQ(ratio.exponent, 3) << c.name << ": the ratio is left as it was";
    EXPECT_EQ(SM_updateComplexWorkspaceSize(c.ld, c.Dim, c.N_updates, c.Updates_ld) == 0,
              c.argument != SM_ARGUMENT_SLATER_INV && c.argument != SM_ARGUMENT_UPDATES &&
                  c.argument != SM_ARGUMENT_UPDATES_INDEX && c.argument != SM_ARGUMENT_THRESHOLD)
        << c.name;
  }
  EXPECT_EQ(inverse[0], C(1.0, 0.0));
  // Nothing to do is a success that leaves the inverse alone, ratio 1.
  SM_ComplexDeterminantRatio one;
  EXPECT_EQ(SM_updateComplex(nullptr, 0, 0, 0, nullptr, 0, nullptr, 0.0, &one, nullptr), SM_SUCCESS);
  EXPECT_EQ(one.value, C(1.0, 0.0));
  EXPECT_EQ(one.significand, C(0.5, 0.0));
  EXPECT_EQ(one.exponent, 1);
  EXPECT_EQ(one.log_magnitude, 0.0);
  EXPECT_EQ(one.phase, 0.0);
}

TEST(ComplexEntry, WorkspaceEntryGivesTheSameBitsAtAnyAlignment) {
  ComplexCaseGenerator generate(11);
  for (std::uint32_t n : {3u, 17u, 40u})
    for (std::uint32_t m : {1u, 5u}) {
      const ComplexCase c = generate.make(n, m, 0.05);
      const EntryResult expected = runEntry(c);
      const std::size_t bytes = SM_updateComplexWorkspaceSize(n, n, m, n);
      ASSERT_GT(bytes, 0u);
      std::vector<unsigned char> block(bytes + 8, 0xff);
      for (std::size_t offset : {0, 1, 8}) {
        std::vector<C> inverse = c.Slater_inv;
        SM_ComplexFailure failure;
        SM_ComplexDeterminantRatio ratio;
        ASSERT_EQ(SM_updateComplexInWorkspace(inverse.data(), n, n, m, c.Updates.data(), n,
                                              c.Updates_index.data(), 0.0, &ratio, &failure,
                                              block.data() + offset, bytes),
                  expected.status);
        EXPECT_TRUE(sameBits(expected.inverse, inverse));
        EXPECT_EQ(std::memcmp(&ratio, &expected.ratio, sizeof ratio), 0);
      }
      std::vector<C> inverse = c.Slater_inv;
      SM_ComplexFailure failure;
      EXPECT_EQ(SM_updateComplexInWorkspace(inverse.data(), n, n, m, c.Updates.data(), n,
                                            c.Updates_index.data(), 0.0, nullptr, &failure,
                                            block.data(), bytes - 1),
                SM_INVALID_ARGUMENT);
      EXPECT_EQ(failure.argument, SM_ARGUMENT_WORKSPACE_BYTES);
      EXPECT_EQ(SM_updateComplexInWorkspace(inverse.data(), n, n, m, c.Updates.data(), n,
                                            c.Updates_index.data(), 0.0, nullptr, &failure,
                                            nullptr, bytes),
                SM_INVALID_ARGUMENT);
      EXPECT_EQ(failure.argument, SM_ARGUMENT_WORKSPACE);
      EXPECT_TRUE(sameBits(c.Slater_inv, inverse));
    }
}

TEST(ComplexEntry, BatchGivesEachProblemsOwnOutcome) {
  ComplexCaseGenerator generate(13);
  std::vector<ComplexCase> cases;
  for (std::uint32_t i = 0; i < 12; i++) cases.push_back(generate.make(1 + i * 5, 1 + i % 6, 0.0));
  cases[4] = generate.lingeringZero(5, 5);  // may break down
  cases[7].Threshold = -1.0;                // invalid, touches nothing else
  for (std::int32_t threads : {0, 1, 3}) {
    std::vector<std::vector<C>> inverses;
    std::vector<SM_ComplexProblem> problems;
    for (const ComplexCase& c : cases) inverses.push_back(c.Slater_inv);
    for (std::size_t i = 0; i < cases.size(); i++) {
      const ComplexCase& c = cases[i];
      problems.push_back({inverses[i].data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                          c.Updates_index.data(), c.Threshold});
    }
    std::vector<SM_ComplexOutcome> outcomes(cases.size());
    const SM_Status status =
        SM_updateComplexBatch(problems.data(), outcomes.data(), problems.size(), threads);
    SM_Status first = SM_SUCCESS;
    for (std::size_t i = 0; i < cases.size(); i++) {
      const EntryResult single = runEntry(cases[i]);
      EXPECT_EQ(outcomes[i].status, single.status) << i;
      if (first == SM_SUCCESS) first = single.status;
      EXPECT_TRUE(sameBits(single.inverse, inverses[i])) << i;
      EXPECT_EQ(outcomes[i].failure.argument, single.failure.argument) << i;
      EXPECT_EQ(outcomes[i].failure.update, single.failure.update) << i;
      if (single.status == SM_SUCCESS)
        EXPECT_EQ(std::memcmp(&outcomes[i].ratio, &single.ratio, sizeof single.ratio), 0) << i;
      else
        EXPECT_EQ(outcomes[i].ratio.exponent, 1) << i;
    }
    EXPECT_EQ(status, first);
  }
  EXPECT_EQ(SM_updateComplexBatch(nullptr, nullptr, 1, 0), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateComplexBatch(nullptr, nullptr, 0, -1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateComplexBatch(nullptr, nullptr, 0, 0), SM_SUCCESS);
}

// The C++ face: the same bits as the C entry, spans too short for their
// matrices refused as that argument, and the batch over spans.
TEST(ComplexEntry, CxxFaceCallsTheCEntries) {
  namespace sm = sherman_morrison;
  ComplexCaseGenerator generate(17);
  const ComplexCase c = generate.make(9, 3, 0.0);
  const EntryResult expected = runEntry(c);
  std::vector<C> inverse = c.Slater_inv;
  const sm::ComplexOutcome outcome = sm::update(inverse, c.n, c.Updates, c.Updates_index);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(sameBits(expected.inverse, inverse));
  EXPECT_EQ(std::memcmp(&outcome.ratio, &expected.ratio, sizeof outcome.ratio), 0);
  std::vector<std::byte> workspace(sm::complexWorkspaceSize(c.n, c.n, c.m, c.n));
  inverse = c.Slater_inv;
  ASSERT_TRUE(sm::updateInWorkspace(inverse, c.n, c.n, c.Updates, c.n, c.Updates_index, workspace));
  EXPECT_TRUE(sameBits(expected.inverse, inverse));

  std::vector<C> shortInverse(c.Slater_inv.begin(), c.Slater_inv.end() - 1);
  const sm::ComplexOutcome refused = sm::update(shortInverse, c.n, c.Updates, c.Updates_index);
  EXPECT_EQ(refused.status, sm::Status::invalidArgument);
  EXPECT_EQ(refused.failure.argument, SM_ARGUMENT_SLATER_INV);
  EXPECT_EQ(refused.ratio.exponent, 1);
  const std::vector<C> shortUpdates(c.Updates.begin(), c.Updates.end() - 1);
  EXPECT_EQ(sm::update(inverse, c.n, shortUpdates, c.Updates_index).failure.argument,
            SM_ARGUMENT_UPDATES);

  std::vector<C> first = c.Slater_inv;
  const SM_ComplexProblem problems[2] = {
      sm::problem(first, c.n, c.n, c.Updates, c.n, c.Updates_index),
      sm::problem(shortInverse, c.n, c.n, c.Updates, c.n, c.Updates_index)};
  SM_ComplexOutcome outcomes[2];
  EXPECT_EQ(sm::updateBatch(problems, outcomes), sm::Status::invalidArgument);
  EXPECT_EQ(outcomes[0].status, SM_SUCCESS);
  EXPECT_TRUE(sameBits(expected.inverse, first));
  EXPECT_EQ(outcomes[1].failure.argument, SM_ARGUMENT_SLATER_INV);
  EXPECT_EQ(sm::updateBatch(problems, std::span<SM_ComplexOutcome>(outcomes, 1)),
            sm::Status::invalidArgument);
}

}  // namespace
