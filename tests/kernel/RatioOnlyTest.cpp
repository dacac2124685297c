// The ratio alone, SM_updateRatio, against SM_update on the differential
// cases: the same status, failure and determinant ratio bit for bit, at
// several thresholds and with padded columns; the inverse never written,
// not even touched for writing (it sits in read-only pages); and the
// batched form against one call per problem.
#include <gtest/gtest.h>
#include <sherman_morrison.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"
#include "RandomCases.hpp"
#include "WideCases.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::sameBits;

// Fixed, so a reported case number names the same input on every run. Later tests add 1 or 2 to
// draw other cases.
constexpr std::uint64_t kSeed = 20261225;

// Thresholds that let every update through, catch some and catch most.
constexpr double kThresholds[] = {0.0, 1e-3, 0.5, 1.5};

::testing::AssertionResult sameOutcome(SM_Status status, const SM_Failure& failure,
                                       const SM_DeterminantRatio& ratio,
                                       const kernel_test::CheckedRun& expected) {
  // The discrete fields come first: if the two entries disagree on the status or on the update at
  // fault, comparing the numbers would only hide the cause.
  if (status != expected.status || failure.argument != expected.failure.argument ||
      failure.update != expected.failure.update)
    return ::testing::AssertionFailure()
           << "status " << status << " (SM_update " << expected.status << "), argument "
           << failure.argument << " (" << expected.failure.argument << "), update "
           << failure.update << " (" << expected.failure.update << ")";
  // Compared by bits, not with ==, so that two NaNs agree while 0.0 and -0.0 differ.
  if (auto same = sameBits({expected.failure.denominator}, {failure.denominator}); !same)
    return same << " (denominator)";
  if (ratio.exponent != expected.ratio.exponent)
    return ::testing::AssertionFailure() << "ratio exponent " << ratio.exponent << ", SM_update "
                                         << expected.ratio.exponent;
  return sameBits({expected.ratio.value, expected.ratio.log_magnitude, expected.ratio.significand},
                  {ratio.value, ratio.log_magnitude, ratio.significand})
         << " (ratio)";
}

// One case at one threshold and padding: SM_updateRatio on a copy of the
// padded arrays gives SM_update's outcome and leaves every value as it was.
::testing::AssertionResult agreesWithUpdate(const KernelCase& c, double threshold,
                                            std::uint32_t padInverse, std::uint32_t padUpdates) {
  const kernel_test::CheckedRun expected =
      kernel_test::runChecked(c, threshold, padInverse, padUpdates);
  // Padding moves the start of each column: with n = 3 and padInverse = 2, the second column
  // starts at element 5 instead of 3. An entry that used the order as its stride would read the
  // wrong values.
  const std::uint32_t ldS = c.n + padInverse, ldU = c.n + padUpdates;
  const std::vector<double> inverse = kernel_test::padColumns(c.Slater_inv, c.n, c.n, ldS);
  const std::vector<double> updates = kernel_test::padColumns(c.Updates, c.n, c.m, ldU);
  const std::vector<double> inverseBefore = inverse;
  // Filled beforehand, so a field the call leaves unwritten carries these values into the
  // comparison.
  SM_Failure failure{-1, 99, -1.0};
  SM_DeterminantRatio ratio{};
  ratio.value = std::numeric_limits<double>::quiet_NaN();  // as runChecked leaves an unwritten one
  const SM_Status status = SM_updateRatio(inverse.data(), ldS, c.n, c.m, updates.data(), ldU,
                                          c.Updates_index.data(), threshold, &ratio, &failure);
  if (auto same = sameOutcome(status, failure, ratio, expected); !same) return same;
  // Raw bytes rather than sameBits, which takes any two NaNs as equal: here even a changed NaN
  // payload counts as a write. The whole array is covered, padding included.
  if (std::memcmp(inverse.data(), inverseBefore.data(), inverse.size() * sizeof(double)) != 0)
    return ::testing::AssertionFailure() << "inverse written";
  return ::testing::AssertionSuccess();
}

TEST(RatioOnly, AgreesWithUpdateOnRandomCases) {
  kernel_test::CaseGenerator generator(kSeed);
  int mismatches = 0, breakdowns = 0;
  // Stops after five mismatches, so that one common cause does not flood the log.
  for (int number = 0; number < 3000 && mismatches < 5; ++number) {
    const KernelCase c = generator.next();
    // The four thresholds run in step with the generator's cycle of eight: integer cases always
    // meet 1e-3, lingering-zero cases 0.5 and 1.5, and dense cases meet all four. Changing either
    // cycle changes which pairs are tested.
    const double threshold = kThresholds[number % 4];
    const auto agrees = agreesWithUpdate(c, threshold, number % 3, number % 2);
    if (!agrees) {
      ++mismatches;
      ADD_FAILURE() << "case " << number << ", n = " << c.n << ", m = " << c.m
                    << ", threshold " << threshold << ": " << agrees.message();
    }
    SM_Failure failure;
    // A second call, without padding and with a null ratio, counts the break-downs; the comparison
    // adds 0 or 1.
    breakdowns += SM_updateRatio(c.Slater_inv.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                                 c.Updates_index.data(), threshold, nullptr,
                                 &failure) == SM_BREAKDOWN;
  }
  // Keeps the agreement from being empty: more than one case in ten must break down, or the
  // failure fields would hardly be tested. A loop cut short by mismatches can miss this count too.
  EXPECT_GT(breakdowns, 300);
}

// Orders up to 160 with up to 24 updates, every kind of non-finite and
// signed-zero input, and one case with more updates than the steps on
// components take (the update carries its vectors level by level there).
TEST(RatioOnly, AgreesWithUpdateOnWideCases) {
  using Make = KernelCase (kernel_test::WideCaseGenerator::*)();
  // Pointers to member functions, so that the loop below draws each kind in turn from one
  // generator and one random sequence.
  const Make kinds[] = {&kernel_test::WideCaseGenerator::cleanCase,
                        &kernel_test::WideCaseGenerator::nonFiniteInverseCase,
                        &kernel_test::WideCaseGenerator::overflowCase,
                        &kernel_test::WideCaseGenerator::nearOverflowCase,
                        &kernel_test::WideCaseGenerator::lastDenominatorCase,
                        &kernel_test::WideCaseGenerator::infiniteFactorCase,
                        &kernel_test::WideCaseGenerator::infiniteUpdateCase,
                        &kernel_test::WideCaseGenerator::signedZeroCase};
  kernel_test::WideCaseGenerator generator(kSeed);
  std::vector<KernelCase> cases;
  // Twelve rounds of eight kinds give cases 0 to 95, so number % 8 of a failing case is its
  // position in kinds. The case added below is number 96.
  for (int number = 0; number < 12; ++number)
    for (Make make : kinds) cases.push_back((generator.*make)());
  std::mt19937_64 random(kSeed);
  KernelCase many;
  many.n = 200;
  many.m = 150;
  many.Slater_inv = kernel_test::identity(many.n);
  // With the inverse within 0.005 of the identity and updates within 0.01, each (S^-1 u)[c] is at
  // most 0.01 + 200 * 0.005 * 0.01 = 0.02 in size, so the denominators start within 0.02 of 1.
  for (double& value : many.Slater_inv) value += std::uniform_real_distribution<>(-0.005, 0.005)(random);
  for (std::uint32_t i = 0; i < many.n * many.m; ++i)
    many.Updates.push_back(std::uniform_real_distribution<>(-0.01, 0.01)(random));
  // With 150 updates and order 200 the remainder never wraps: the columns are 1 to 150, each
  // updated once.
  for (std::uint32_t k = 0; k < many.m; ++k) many.Updates_index.push_back(1 + k % many.n);
  cases.push_back(many);
  int mismatches = 0;
  // The limit is tested between cases, not between thresholds, so a last case that fails at all
  // four can bring the total to eight.
  for (std::size_t number = 0; number < cases.size() && mismatches < 5; ++number) {
    const KernelCase& c = cases[number];
    for (const double threshold : kThresholds) {
      // The inverse is padded in odd cases and the updates in multiples of three. As there are
      // eight kinds, a kind's place in the list settles its inverse padding: cleanCase never has
      // any, nonFiniteInverseCase always does.
      const auto agrees = agreesWithUpdate(c, threshold, number % 2 ? 5 : 0, number % 3 ? 0 : 2);
      if (!agrees) {
        ++mismatches;
        ADD_FAILURE() << "case " << number << ", n = " << c.n << ", m = " << c.m
                      << ", threshold " << threshold << ": " << agrees.message();
      }
    }
  }
}

// The argument checks are SM_update's: the same code for the first argument
// at fault, nothing else written.
TEST(RatioOnly, RefusesWhatUpdateRefuses) {
  // Writable because SM_update takes a pointer it may write through. Each call below is expected
  // to be refused, so the rows can share it.
  double S_inv[4] = {1, 0, 0, 1};
  const double u[2] = {0.5, 0.25};
  // Columns are 1-based, so 3 is the first value past order 2.
  const std::uint32_t column[1] = {1}, pastOrder[1] = {3};
  struct Call {
    const char* name;
    double* inverse;
    std::uint32_t ld, dim, count;
    const double* updates;
    std::uint32_t updatesLd;
    const std::uint32_t* index;
    double threshold;
  };
  // Each row has one fault among otherwise valid arguments, so it is clear which one must be
  // reported. The order 70000 fits 32 bits but its square, 4.9e9, does not; the arrays behind that
  // row are tiny, so it must be refused before any element is read.
  const Call calls[] = {
      {"null inverse", nullptr, 2, 2, 1, u, 2, column, 0.0},
      {"short leading dimension", S_inv, 1, 2, 1, u, 2, column, 0.0},
      {"order past 32 bits", S_inv, 70000, 70000, 1, u, 70000, column, 0.0},
      {"null updates", S_inv, 2, 2, 1, nullptr, 2, column, 0.0},
      {"column past the order", S_inv, 2, 2, 1, u, 2, pastOrder, 0.0},
      {"null columns", S_inv, 2, 2, 1, u, 2, nullptr, 0.0},
      {"NaN threshold", S_inv, 2, 2, 1, u, 2, column, std::numeric_limits<double>::quiet_NaN()},
      {"negative threshold", S_inv, 2, 2, 1, u, 2, column, -1.0},
  };
  for (const Call& call : calls) {
    SM_Failure expected{}, failure{};
    // Filled with sevens to show whether a refused call writes the ratio.
    SM_DeterminantRatio ratio{7.0, 7.0, 7.0, 7};
    const SM_Status want = SM_update(call.inverse, call.ld, call.dim, call.count, call.updates,
                                     call.updatesLd, call.index, call.threshold, nullptr, &expected);
    const SM_Status got = SM_updateRatio(call.inverse, call.ld, call.dim, call.count, call.updates,
                                         call.updatesLd, call.index, call.threshold, &ratio, &failure);
    // Checked against a fixed status as well, since two entries that both accepted the call would
    // also agree with each other.
    EXPECT_EQ(want, SM_INVALID_ARGUMENT) << call.name;
    EXPECT_EQ(got, want) << call.name;
    EXPECT_EQ(failure.argument, expected.argument) << call.name;
    EXPECT_EQ(failure.update, expected.update) << call.name;
    EXPECT_EQ(ratio.value, 7.0) << call.name << ": ratio written";
  }
}

// Pages of their own, read-only while the entry runs: a write, even of the
// value that was there, ends the test with SIGSEGV.
class ReadOnlyPages {
 public:
  explicit ReadOnlyPages(const std::vector<double>& values) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, the unit of protection: with pages of 4096 bytes, 513 doubles
    // (4104 bytes) take 8192. The values must not be empty, because mmap refuses a length of zero.
    bytes_ = (values.size() * sizeof(double) + page - 1) / page * page;
    base_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap");
    std::memcpy(base_, values.data(), values.size() * sizeof(double));
    // Only after the copy, which needs the pages writable.
    if (mprotect(base_, bytes_, PROT_READ) != 0) throw std::runtime_error("mprotect");
  }
  ~ReadOnlyPages() { munmap(base_, bytes_); }
  // A copy would unmap the same pages a second time.
  ReadOnlyPages(const ReadOnlyPages&) = delete;
  ReadOnlyPages& operator=(const ReadOnlyPages&) = delete;
  const double* data() const { return static_cast<const double*>(base_); }

 private:
  void* base_;
  std::size_t bytes_;
};

TEST(RatioOnly, ReadsTheInverseFromReadOnlyPages) {
  kernel_test::WideCaseGenerator generator(kSeed + 1);
  for (int number = 0; number < 10; ++number) {
    const KernelCase c = number % 2 ? generator.cleanCase() : generator.lastDenominatorCase();
    const ReadOnlyPages inverse(c.Slater_inv), updates(c.Updates);
    // SM_update writes its inverse, so the expected outcome is computed from the case itself and
    // not from the protected pages.
    const kernel_test::CheckedRun expected = kernel_test::runChecked(c, 0.0);
    SM_Failure failure;
    SM_DeterminantRatio ratio{};
    ratio.value = std::numeric_limits<double>::quiet_NaN();
    const SM_Status status = SM_updateRatio(inverse.data(), c.n, c.n, c.m, updates.data(), c.n,
                                            c.Updates_index.data(), 0.0, &ratio, &failure);
    EXPECT_TRUE(sameOutcome(status, failure, ratio, expected)) << "case " << number;
  }
}

// The batch gives each problem's own call, at every thread count; problems
// may share one inverse, since none is written.
TEST(RatioOnlyBatch, GivesEachProblemsOwnCall) {
  kernel_test::CaseGenerator generator(kSeed + 2);
  std::vector<KernelCase> cases;
  // All cases are in place before any problem is built: the problems hold raw pointers into them,
  // and a growing vector could move its elements.
  for (int i = 0; i < 200; ++i) cases.push_back(generator.next());
  std::vector<SM_Problem> problems;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A reference, because pointers into a local copy would dangle once the pass ends.
    KernelCase& c = cases[i];
    problems.push_back({c.Slater_inv.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                        c.Updates_index.data(), kThresholds[i % 4]});
  }
  problems[7].Updates_index = nullptr;  // an invalid argument where updates are expected
  // Forces at least one update, so that the column array is needed whatever the generator drew.
  problems[7].N_updates = 1;
  // Becomes problem 200, which with several threads may be read at the same time as problem 3.
  problems.push_back(problems[3]);  // the same inverse twice
  // Zero is a valid thread count here, unlike the -1 refused at the end.
  for (const std::int32_t threads : {1, 3, 0}) {
    std::vector<SM_Outcome> outcomes(problems.size());
    const SM_Status status =
        SM_updateRatioBatch(problems.data(), outcomes.data(), problems.size(), threads);
    SM_Status first = SM_SUCCESS;
    for (std::size_t i = 0; i < problems.size(); ++i) {
      const SM_Problem& p = problems[i];
      SM_Outcome want{};
      // A ratio of one in every form: value 1, logarithm 0, and 0.5 * 2^1. A failed problem in a
      // batch reports this, while the single call leaves the ratio as it found it, so it is set
      // beforehand.
      want.ratio = {1.0, 0.0, 0.5, 1};
      want.status = SM_updateRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates,
                                   p.Updates_ld, p.Updates_index, p.Threshold, &want.ratio,
                                   &want.failure);
      // Keeps the first status in problem order that is not success. The batch must return that
      // one, whichever thread finishes first.
      if (first == SM_SUCCESS) first = want.status;
      EXPECT_EQ(outcomes[i].status, want.status) << "problem " << i << ", threads " << threads;
      EXPECT_EQ(outcomes[i].failure.update, want.failure.update) << "problem " << i;
      EXPECT_TRUE(sameBits({want.ratio.value, want.ratio.significand, want.failure.denominator},
                           {outcomes[i].ratio.value, outcomes[i].ratio.significand,
                            outcomes[i].failure.denominator}))
          << "problem " << i;
      if (want.status != SM_SUCCESS) {
        EXPECT_EQ(outcomes[i].ratio.value, 1.0) << "problem " << i;
      }
    }
    EXPECT_EQ(status, first) << "threads " << threads;
    EXPECT_EQ(outcomes[7].status, SM_INVALID_ARGUMENT);
  }
  SM_Outcome unused;
  // Arguments of the batch as a whole: a null problem array is refused when the count is not zero,
  // and so is a negative thread count.
  EXPECT_EQ(SM_updateRatioBatch(nullptr, &unused, 1, 1), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_updateRatioBatch(problems.data(), &unused, 1, -1), SM_INVALID_ARGUMENT);
  // With no problems both arrays may be null, and the empty batch succeeds.
  EXPECT_EQ(SM_updateRatioBatch(nullptr, nullptr, 0, 1), SM_SUCCESS);
}

}  // namespace
