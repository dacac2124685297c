// A walker's calls request no storage: delayed updates after their start,
// whatever they propose, accept and apply, and the ratio alone up to eight
// updates; past eight, a ratio whose scratch cannot be had is
// SM_OUT_OF_MEMORY. Every request of the process fails while they run.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <cstdint>
#include <vector>

#include "FailingAllocation.hpp"
#include "KernelTestSupport.hpp"

namespace {

// Buffers are allocated first and gtest checks come last, because an allocation inside the failing
// stretch would fail too. Statuses are therefore kept in plain variables or end the loop.
TEST(WalkerStorage, DelayedUpdatesRequestNothingAfterTheirStart) {
  const std::uint32_t n = 40, delay = 8;
  const std::vector<double> start = kernel_test::identity(n);
  std::vector<unsigned char> storage(SM_delayedSize(n, delay));
  SM_Delayed* delayed = nullptr;
  ASSERT_EQ(SM_delayedStart(storage.data(), storage.size(), start.data(), n, n, delay, 0.0,
                            &delayed, nullptr),
            SM_SUCCESS);
  std::vector<double> u(n);
  int applications = 0;
  failing_allocation::failAfter(0);
  for (std::uint32_t move = 0; move < 50; ++move) {
    // The remainder runs from 0 to 10, so components stay within -0.05 .. 0.05, small against the
    // unit diagonal. Move 1, i = 2 gives 13 % 11 = 2, hence -0.03.
    for (std::uint32_t i = 0; i < n; ++i) u[i] = 0.01 * static_cast<double>((move * 7 + i * 3) % 11) - 0.05;
    // Columns count from 1 and repeat every eight moves: 1, 6, 11, ..., 36.
    const std::uint32_t column = 1 + (move * 5) % n;
    if (SM_delayedPropose(delayed, column, u.data(), nullptr, nullptr) != SM_SUCCESS) break;
    // Moves 0, 3, ..., 48 are proposed but not accepted: 17 of the 50, leaving 33 to accept.
    if (move % 3 == 0) continue;
    // Read before the accept, which changes the pending count.
    const bool applies = SM_delayedPending(delayed) + 1 == delay;
    if (SM_delayedAccept(delayed, nullptr, nullptr) != SM_SUCCESS) break;
    applications += applies;
  }
  const double* inverse = nullptr;
  // Still inside the failing stretch, so asking for the inverse must also manage without new
  // storage.
  const SM_Status last = SM_delayedInverse(delayed, &inverse, nullptr);
  const std::uint64_t requests = failing_allocation::requestsMet();
  failing_allocation::neverFail();
  EXPECT_EQ(last, SM_SUCCESS);
  EXPECT_GE(applications, 3);
  EXPECT_EQ(failing_allocation::requestsMet(), requests);
}

TEST(WalkerStorage, RatioAloneRequestsNothingUpToEightUpdates) {
  const std::uint32_t n = 12;
  const std::vector<double> inverse = kernel_test::identity(n);
  // With 0.01 everywhere, the ratio is 1.08 for eight updates and 1.09 for nine, so neither is
  // singular.
  std::vector<double> updates(n * 9, 0.01);
  std::vector<std::uint32_t> columns(9);
  for (std::uint32_t k = 0; k < 9; ++k) columns[k] = k + 1;
  failing_allocation::failAfter(0);
  const SM_Status eight = SM_updateRatio(inverse.data(), n, n, 8, updates.data(), n,
                                         columns.data(), 0.0, nullptr, nullptr);
  const SM_Status nine = SM_updateRatio(inverse.data(), n, n, 9, updates.data(), n,
                                        columns.data(), 0.0, nullptr, nullptr);
  failing_allocation::neverFail();
  EXPECT_EQ(eight, SM_SUCCESS);
  EXPECT_EQ(nine, SM_OUT_OF_MEMORY);
  // The same nine updates succeed once requests do, which ties the earlier failure to storage and
  // not to the arguments.
  EXPECT_EQ(SM_updateRatio(inverse.data(), n, n, 9, updates.data(), n, columns.data(), 0.0,
                           nullptr, nullptr),
            SM_SUCCESS);
}

}  // namespace
