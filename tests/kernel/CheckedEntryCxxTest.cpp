// The C++ face of the checked entry: the same bits as the C entry through
// either overload, spans too short for what they claim named as the invalid
// argument before anything is read, the outcome's status and text, and the
// batch over problems built from spans.
#include <sherman_morrison.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"

namespace {

using kernel_test::builtInCase;
using kernel_test::KernelCase;
using kernel_test::sameBits;
using sherman_morrison::Status;

TEST(CheckedEntryCxx, BothOverloadsGiveTheBitsOfTheCEntry) {
  const KernelCase c = builtInCase();
  const kernel_test::CheckedRun expected = kernel_test::runChecked(c, 0.0, 2, 1);
  ASSERT_EQ(expected.status, SM_SUCCESS);

  std::vector<double> dense = c.Slater_inv;
  const auto outcome = sherman_morrison::update(dense, 4, c.Updates, c.Updates_index);
  EXPECT_TRUE(outcome);
  EXPECT_EQ(outcome.status, Status::success);
  EXPECT_STREQ(outcome.text(), "success");
  EXPECT_EQ(outcome.ratio.value, expected.ratio.value);
  EXPECT_TRUE(sameBits(expected.inverse, dense));

  std::vector<double> padded = kernel_test::padColumns(c.Slater_inv, 4, 4, 6);
  const std::vector<double> updates = kernel_test::padColumns(c.Updates, 4, 2, 5);
  EXPECT_TRUE(sherman_morrison::update(padded, 6, 4, updates, 5, c.Updates_index, 1e-9));
  EXPECT_TRUE(sameBits(expected.inverse, kernel_test::unpadColumns(padded, 4, 4, 6)));
  EXPECT_TRUE(kernel_test::paddingIntact(padded, 4, 6));
}

// One value short of the last column: (columns - 1) * ld + Dim values are
// needed, the padding of the last column is not.
TEST(CheckedEntryCxx, ShortSpansAreInvalidArguments) {
  const KernelCase c = builtInCase();
  std::vector<double> inverse = kernel_test::padColumns(c.Slater_inv, 4, 4, 6);
  const std::vector<double> before = inverse;
  const std::vector<double> updates = kernel_test::padColumns(c.Updates, 4, 2, 6);
  const std::span<double> shortInverse(inverse.data(), 3 * 6 + 3);
  const std::span<const double> shortUpdates(updates.data(), 6 + 3);

  auto outcome = sherman_morrison::update(shortInverse, 6, 4, updates, 6, c.Updates_index);
  EXPECT_EQ(outcome.status, Status::invalidArgument);
  EXPECT_EQ(outcome.failure.argument, SM_ARGUMENT_SLATER_INV);
  EXPECT_STREQ(outcome.text(), "invalid argument");
  outcome = sherman_morrison::update(inverse, 6, 4, shortUpdates, 6, c.Updates_index);
  EXPECT_EQ(outcome.failure.argument, SM_ARGUMENT_UPDATES);
  EXPECT_TRUE(sameBits(before, inverse));

  // Exactly long enough: the last column without its padding.
  EXPECT_TRUE(sherman_morrison::update(std::span<double>(inverse.data(), 3 * 6 + 4), 6, 4,
                                       std::span<const double>(updates.data(), 6 + 4), 6,
                                       c.Updates_index));
}

TEST(CheckedEntryCxx, BreakdownCarriesUpdateAndDenominator) {
  std::vector<double> inverse = kernel_test::identity(2);
  const std::vector<double> updates = {-1.0, 0.0};
  const std::vector<std::uint32_t> columns = {1};
  const auto outcome = sherman_morrison::update(inverse, 2, updates, columns);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.status, Status::breakdown);
  EXPECT_EQ(outcome.failure.update, 1u);
  EXPECT_EQ(outcome.failure.denominator, 0.0);
  EXPECT_EQ(outcome.ratio.value, 1.0);
  EXPECT_TRUE(sameBits(kernel_test::identity(2), inverse));
}

// A batch of problems built from spans, one of them short: that one alone
// reports its span, the others are updated as the single entry would.
TEST(CheckedEntryCxx, BatchOverSpans) {
  const KernelCase c = builtInCase();
  const kernel_test::CheckedRun expected = kernel_test::runChecked(c, 0.0);
  std::vector<std::vector<double>> inverses(5, c.Slater_inv);
  std::vector<SM_Problem> problems;
  for (std::size_t i = 0; i < inverses.size(); ++i) {
    const std::span<const double> updates =
        i == 3 ? std::span<const double>(c.Updates).first(7) : std::span<const double>(c.Updates);
    problems.push_back(sherman_morrison::problem(inverses[i], 4, 4, updates, 4, c.Updates_index));
  }
  std::vector<SM_Outcome> outcomes(problems.size());
  EXPECT_EQ(sherman_morrison::updateBatch(problems, outcomes, 2), Status::invalidArgument);
  for (std::size_t i = 0; i < inverses.size(); ++i) {
    if (i == 3) {
      EXPECT_EQ(outcomes[i].status, SM_INVALID_ARGUMENT);
      EXPECT_EQ(outcomes[i].failure.argument, SM_ARGUMENT_UPDATES);
      EXPECT_TRUE(sameBits(c.Slater_inv, inverses[i]));
    } else {
      EXPECT_EQ(outcomes[i].status, SM_SUCCESS) << "problem " << i;
      EXPECT_TRUE(sameBits(expected.inverse, inverses[i])) << "problem " << i;
    }
  }
  std::vector<SM_Outcome> tooFew(4);
  EXPECT_EQ(sherman_morrison::updateBatch(problems, tooFew), Status::invalidArgument);
}

}  // namespace
