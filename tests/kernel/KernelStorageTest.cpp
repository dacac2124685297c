// A storage request that cannot be met inside the kernel leaves it as
// std::bad_alloc, with the caller's inverse untouched and no scratch left.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include <sherman_morrison.h>

#include "FailingAllocation.hpp"
#include "KernelTestSupport.hpp"

namespace {

using kernel_test::columnMajor;
using kernel_test::KernelCase;

TEST(KernelStorage, EveryFailedRequestSurfacesAsBadAlloc) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<double> inverse = c.Slater_inv;
  const std::uint64_t start = failing_allocation::requestsMet();
  MaponiA3(inverse.data(), c.n, c.m, c.Updates.data(), c.Updates_index.data());
  const std::uint64_t requests = failing_allocation::requestsMet() - start;
  ASSERT_GT(requests, 0u);  // the kernel does take scratch; each request fails in turn below

  for (std::uint64_t failing = 0; failing < requests; ++failing) {
    inverse = c.Slater_inv;
    const std::int64_t live = failing_allocation::liveBlocks();
    bool threw = false;
    failing_allocation::failAfter(failing);
    try {
      MaponiA3(inverse.data(), c.n, c.m, c.Updates.data(), c.Updates_index.data());
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failing_allocation::neverFail();
    EXPECT_TRUE(threw) << "request " << failing;
    EXPECT_EQ(failing_allocation::liveBlocks(), live) << "scratch left when request " << failing
                                                      << " failed";
    EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, inverse)) << "request " << failing;
  }
}

// The checked entry turns every failed request into its status instead, with
// the same guarantees, and writes nothing else.
TEST(KernelStorage, EveryFailedRequestOfTheCheckedEntryGivesOutOfMemory) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<double> inverse = c.Slater_inv;
  SM_DeterminantRatio ratio{};
  const std::uint64_t start = failing_allocation::requestsMet();
  ASSERT_EQ(SM_update(inverse.data(), 3, 3, 3, c.Updates.data(), 3, c.Updates_index.data(), 0.0,
                      &ratio, nullptr),
            SM_SUCCESS);
  const std::uint64_t requests = failing_allocation::requestsMet() - start;
  ASSERT_GT(requests, 0u);

  for (std::uint64_t failing = 0; failing < requests; ++failing) {
    inverse = c.Slater_inv;
    const std::int64_t live = failing_allocation::liveBlocks();
    SM_Failure failure{-1, 7, 7.0};
    ratio = SM_DeterminantRatio{5.0, 5.0, 5.0, 5};
    failing_allocation::failAfter(failing);
    const SM_Status status = SM_update(inverse.data(), 3, 3, 3, c.Updates.data(), 3,
                                       c.Updates_index.data(), 0.0, &ratio, &failure);
    failing_allocation::neverFail();
    EXPECT_EQ(status, SM_OUT_OF_MEMORY) << "request " << failing;
    EXPECT_EQ(failure.argument, SM_ARGUMENT_NONE);
    EXPECT_EQ(failure.update, 0u);
    EXPECT_EQ(ratio.value, 5.0);
    EXPECT_EQ(failing_allocation::liveBlocks(), live) << "scratch left when request " << failing
                                                      << " failed";
    EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, inverse)) << "request " << failing;
  }
}

// The workspace entry requests nothing: with every request failing, it
// still gives SM_update's result.
TEST(KernelStorage, TheWorkspaceEntryRequestsNoStorage) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<double> expected = c.Slater_inv, inverse = c.Slater_inv;
  ASSERT_EQ(SM_update(expected.data(), 3, 3, 3, c.Updates.data(), 3, c.Updates_index.data(), 0.0,
                      nullptr, nullptr),
            SM_SUCCESS);
  std::vector<unsigned char> workspace(SM_updateWorkspaceSize(3, 3, 3, 3));
  const std::uint64_t start = failing_allocation::requestsMet();
  failing_allocation::failAfter(0);
  const SM_Status status =
      SM_updateInWorkspace(inverse.data(), 3, 3, 3, c.Updates.data(), 3, c.Updates_index.data(),
                           0.0, nullptr, nullptr, workspace.data(), workspace.size());
  failing_allocation::neverFail();
  EXPECT_EQ(status, SM_SUCCESS);
  EXPECT_EQ(failing_allocation::requestsMet(), start);
  EXPECT_TRUE(kernel_test::sameBits(expected, inverse));
}

// In a batch, the problem whose request fails reports it; the problems
// before it are updated as if nothing had happened. (A failing request here
// makes every later one fail too, so the last problem is the one to fail.)
TEST(KernelStorage, FailedRequestInABatchStaysWithItsProblem) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<double> expected = c.Slater_inv;
  const std::uint64_t start = failing_allocation::requestsMet();
  MaponiA3(expected.data(), c.n, c.m, c.Updates.data(), c.Updates_index.data());
  const std::uint64_t requests = failing_allocation::requestsMet() - start;

  for (std::uint64_t failing = 0; failing < requests; ++failing) {
    std::vector<std::vector<double>> inverses(3, c.Slater_inv);
    std::vector<SM_Problem> problems;
    for (auto& inverse : inverses)
      problems.push_back({inverse.data(), 3, 3, 3, c.Updates.data(), 3, c.Updates_index.data(), 0.0});
    std::vector<SM_Outcome> outcomes(3);
    const std::int64_t live = failing_allocation::liveBlocks();
    failing_allocation::failAfter(2 * requests + failing);
    const SM_Status status = SM_updateBatch(problems.data(), outcomes.data(), 3, 1);
    failing_allocation::neverFail();
    EXPECT_EQ(status, SM_OUT_OF_MEMORY) << "request " << failing;
    EXPECT_EQ(outcomes[0].status, SM_SUCCESS);
    EXPECT_EQ(outcomes[1].status, SM_SUCCESS);
    EXPECT_EQ(outcomes[2].status, SM_OUT_OF_MEMORY);
    EXPECT_TRUE(kernel_test::sameBits(expected, inverses[0]));
    EXPECT_TRUE(kernel_test::sameBits(expected, inverses[1]));
    EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, inverses[2])) << "request " << failing;
    EXPECT_EQ(failing_allocation::liveBlocks(), live) << "request " << failing;
  }
}

}  // namespace
