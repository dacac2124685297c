// The batched entry against one SM_update call per problem: the same
// outcomes and the same bits at 1, 2 and 7 threads, over a batch of mixed
// sizes and layouts with break-downs and bad arguments mixed in, in an array
// that held a population of one size the call before; and the batch's own
// arguments.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"
#include "RandomCases.hpp"
#include "WideCases.hpp"

namespace {

using kernel_test::KernelCase;

// One problem's storage, laid out with its own padding, and the problem
// that points into it.
struct Stored {
  KernelCase c;
  std::uint32_t ldS = 0, ldU = 0;
  std::vector<double> inverse, updates;
  SM_Problem problem{};
  double threshold = 0.0;
  bool nullInverse = false, nullUpdates = false;

  void lay() {
    inverse = kernel_test::padColumns(c.Slater_inv, c.n, c.n, ldS);
    updates = kernel_test::padColumns(c.Updates, c.n, c.m, ldU);
    problem = {nullInverse ? nullptr : inverse.data(), ldS, c.n, c.m,
               nullUpdates ? nullptr : updates.data(), ldU, c.Updates_index.data(), threshold};
  }
};

// Small and wide random cases (break-downs among them), padded or not,
// under thresholds 0 and 1e-3, three in ten with a bad argument (the
// inverse, the updates, a column number or the threshold).
std::vector<Stored> mixedBatch() {
  kernel_test::CaseGenerator small(20240611);
  kernel_test::WideCaseGenerator wide(20240612);
  std::vector<Stored> batch;
  for (int i = 0; i < 300; ++i) {
    Stored s;
    s.c = i % 5 == 4 ? (i % 10 == 4 ? wide.cleanCase() : wide.lastDenominatorCase()) : small.next();
    s.ldS = s.c.n + (i % 3);
    s.ldU = s.c.n + (i % 2) * 5;
    s.threshold = i % 4 == 1 ? 1e-3 : 0.0;
    s.nullInverse = i % 10 == 7;
    s.nullUpdates = i % 20 == 9;
    if (i % 20 == 19) s.threshold = std::nan("");
    if (i % 10 == 3 && s.c.m > 0) s.c.Updates_index[0] = s.c.n + 1;
    batch.push_back(std::move(s));
  }
  return batch;
}

struct Result {
  SM_Outcome outcome;
  std::vector<double> inverse;
};

::testing::AssertionResult sameOutcome(const SM_Outcome& a, const SM_Outcome& b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  if (a.status != b.status || a.failure.argument != b.failure.argument ||
      a.failure.update != b.failure.update || bits(a.failure.denominator) != bits(b.failure.denominator))
    return ::testing::AssertionFailure() << "status " << a.status << " and " << b.status;
  if (!kernel_test::sameBits({a.ratio.value, a.ratio.log_magnitude, a.ratio.significand},
                             {b.ratio.value, b.ratio.log_magnitude, b.ratio.significand}) ||
      a.ratio.exponent != b.ratio.exponent)
    return ::testing::AssertionFailure() << "ratios differ";
  return ::testing::AssertionSuccess();
}

// One SM_update call per problem, in order, on its own.
std::vector<Result> oneByOne() {
  std::vector<Stored> batch = mixedBatch();
  std::vector<Result> results;
  for (Stored& s : batch) {
    s.lay();
    const SM_Problem& p = s.problem;
    Result r{};
    r.outcome.ratio = {1.0, 0.0, 0.5, 1};
    r.outcome.status = SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates,
                                 p.Updates_ld, p.Updates_index, p.Threshold, &r.outcome.ratio,
                                 &r.outcome.failure);
    if (r.outcome.status != SM_SUCCESS) r.outcome.ratio = {1.0, 0.0, 0.5, 1};
    r.inverse = s.inverse;
    results.push_back(std::move(r));
  }
  return results;
}

// Fills `problems` with a population of one size, each problem with its
// own 4 x 4 inverse in `storage`, and runs it as a batch.
void runOneSizeIn(std::vector<SM_Problem>& problems, std::vector<double>& storage, int threads) {
  static const double update[4] = {0.5, 0.0, 0.0, 0.0};
  static const std::uint32_t column = 1;
  storage.assign(problems.size() * 16, 0.0);
  for (std::size_t i = 0; i < problems.size(); ++i) {
    double* inverse = storage.data() + 16 * i;
    for (int d = 0; d < 4; ++d) inverse[5 * d] = 1.0;
    problems[i] = {inverse, 4, 4, 1, update, 4, &column, 0.0};
  }
  std::vector<SM_Outcome> outcomes(problems.size());
  ASSERT_EQ(SM_updateBatch(problems.data(), outcomes.data(), problems.size(), threads), SM_SUCCESS);
}

class BatchThreads : public ::testing::TestWithParam<int> {};

TEST_P(BatchThreads, SameAsOneCallPerProblem) {
  static const std::vector<Result> expected = oneByOne();
  std::vector<Stored> batch = mixedBatch();
  // The same array ran a population of one size just before: the batch must
  // not take its sizes for those of the last call.
  std::vector<SM_Problem> problems(batch.size());
  std::vector<double> earlier;
  runOneSizeIn(problems, earlier, GetParam());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    batch[i].lay();
    problems[i] = batch[i].problem;
  }
  std::vector<SM_Outcome> outcomes(problems.size());
  const SM_Status status = SM_updateBatch(problems.data(), outcomes.data(), problems.size(), GetParam());

  SM_Status firstFailure = SM_SUCCESS;
  int statuses[4] = {};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    EXPECT_TRUE(sameOutcome(expected[i].outcome, outcomes[i])) << "problem " << i;
    EXPECT_TRUE(kernel_test::sameBits(expected[i].inverse, batch[i].inverse)) << "problem " << i;
    if (firstFailure == SM_SUCCESS) firstFailure = outcomes[i].status;
    ++statuses[outcomes[i].status];
  }
  EXPECT_EQ(status, firstFailure);
  // The batch does mix every outcome but a failed storage request.
  EXPECT_GT(statuses[SM_SUCCESS], 100);
  EXPECT_GT(statuses[SM_BREAKDOWN], 20);
  EXPECT_GT(statuses[SM_INVALID_ARGUMENT], 40);
}

INSTANTIATE_TEST_SUITE_P(Counts, BatchThreads, ::testing::Values(1, 2, 7, 0),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Default")
                                                  : std::to_string(info.param) + "Threads";
                         });

TEST(Batch, ItsOwnArguments) {
  SM_Outcome outcome{};
  outcome.status = 99;
  const SM_Problem problem{};  // Dim 0, no updates: a problem with nothing to do
  EXPECT_EQ(SM_updateBatch(nullptr, &outcome, 1, 1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateBatch(&problem, nullptr, 1, 1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateBatch(&problem, &outcome, 1, -1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(outcome.status, 99);  // untouched
  EXPECT_EQ(SM_updateBatch(nullptr, nullptr, 0, 4), SM_SUCCESS);
  EXPECT_EQ(SM_updateBatch(&problem, &outcome, 1, 64), SM_SUCCESS);  // more threads than problems
  EXPECT_EQ(outcome.status, SM_SUCCESS);
  EXPECT_EQ(outcome.ratio.value, 1.0);
}

}  // namespace
