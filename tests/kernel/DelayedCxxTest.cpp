// The C++ faces of the ratio alone and of delayed updates: the same
// outcomes as the C entries, spans checked, and a Delayed that owns its
// storage and may be moved.
#include <gtest/gtest.h>
#include <sherman_morrison.hpp>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;

TEST(RatioOnlyCxx, GivesTheCEntrysOutcomeAndChecksSpans) {
  const std::vector<double> S_inv = kernel_test::columnMajor(
      {{1, -1, 1, 1}, {1, 0, 2, 1}, {-1, 1, -2, -1}, {-1, 0, -1, 0}});
  // Two updates of four values, one after the other, for columns 2 and 4 counted from 1.
  const std::vector<double> Updates = {0, -2, 0, 0, 0, -1, 0, 0};
  const std::vector<std::uint32_t> Updates_index = {2, 4};
  const auto outcome = sherman_morrison::updateRatio(S_inv, 4, Updates, Updates_index);
  ASSERT_TRUE(outcome);
  SM_DeterminantRatio ratio;
  ASSERT_EQ(SM_updateRatio(S_inv.data(), 4, 4, 2, Updates.data(), 4, Updates_index.data(), 0.0,
                           &ratio, nullptr),
            SM_SUCCESS);
  // Compared by bits, not within a tolerance: the C++ call must give the very result of the C
  // entry.
  EXPECT_TRUE(sameBits({ratio.value, ratio.significand}, {outcome.ratio.value, outcome.ratio.significand}));
  // 15 values where a 4 x 4 inverse needs 16; the refusal must name the inverse as the argument at
  // fault.
  const auto shortSpan =
      sherman_morrison::updateRatio(std::span(S_inv).first(15), 4, Updates, Updates_index);
  EXPECT_EQ(shortSpan.status, sherman_morrison::Status::invalidArgument);
  EXPECT_EQ(shortSpan.failure.argument, SM_ARGUMENT_SLATER_INV);
}

TEST(DelayedCxx, FollowsTheCEntriesAndMoves) {
  const std::uint32_t n = 3;
  const std::vector<double> start = kernel_test::identity(n);
  // With a delay of 2 the first accepted move stays pending and the second applies both.
  sherman_morrison::Delayed delayed(start, n, 2);
  const std::vector<double> u1 = {0.5, 0.25, 0.0}, u2 = {0.0, 0.0, 1.0};
  auto outcome = delayed.propose(1, u1);
  ASSERT_TRUE(outcome);
  // On the identity the ratio is 1 + u1[0] = 1.5, exact in binary.
  EXPECT_EQ(outcome.ratio.value, 1.5);
  ASSERT_TRUE(delayed.accept());
  EXPECT_EQ(delayed.pending(), 1u);
  // Two values where three are needed. The refusal leaves the pending move in place, as the accept
  // below shows by applying both.
  EXPECT_EQ(delayed.propose(1, std::span(u2).first(2)).failure.argument, SM_ARGUMENT_UPDATE);
  ASSERT_TRUE(delayed.propose(3, u2));
  outcome = delayed.accept();  // the second move: applied
  ASSERT_TRUE(outcome);
  EXPECT_EQ(delayed.pending(), 0u);
  // The same two moves in one SM_update call, in the order they were accepted. The ratio covers
  // both, 1.5 * 2 = 3, as u1 is zero in row 3.
  std::vector<double> expected = start, both = u1;
  both.insert(both.end(), u2.begin(), u2.end());
  const std::vector<std::uint32_t> columns = {1, 3};
  SM_DeterminantRatio ratio;
  ASSERT_EQ(SM_update(expected.data(), n, n, 2, both.data(), n, columns.data(), 0.0, &ratio,
                      nullptr),
            SM_SUCCESS);
  EXPECT_TRUE(sameBits({ratio.value}, {outcome.ratio.value}));
  // The new object takes over the applied inverse; the old one must then refuse calls and show an
  // empty span.
  sherman_morrison::Delayed moved = std::move(delayed);
  const std::span<const double> held = moved.inverse();
  EXPECT_TRUE(sameBits(expected, std::vector<double>(held.begin(), held.end())));
  EXPECT_EQ(delayed.accept().failure.argument, SM_ARGUMENT_DELAYED);  // moved from
  EXPECT_TRUE(delayed.inverse().empty());
  // A constructor has no status to return, so bad arguments throw: a delay of 0, then 8 values for
  // a 3 x 3 inverse.
  EXPECT_THROW(sherman_morrison::Delayed(start, n, 0), std::invalid_argument);
  EXPECT_THROW(sherman_morrison::Delayed(std::span(start).first(8), n, 2), std::invalid_argument);
}

}  // namespace
