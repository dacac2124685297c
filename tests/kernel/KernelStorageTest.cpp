// A storage request that cannot be met inside the kernel leaves it as
// std::bad_alloc, with the caller's inverse untouched and no scratch left.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <sherman_morrison.h>

#include "FailingAllocation.hpp"
#include "KernelTestSupport.hpp"

namespace {

using kernel_test::columnMajor;
using kernel_test::KernelCase;

// The calls of the two tests below, each request of which fails in turn: a
// tiny order, and a small order whose passes give the call back to the
// general stage 3 (a NaN in S^-1, off the updated rows, makes each factor
// not finite), which then asks for the room of its product apart.
std::vector<KernelCase> requestingCases() {
  const KernelCase tiny{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                        {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  constexpr std::uint32_t n = 20, m = 2;
  KernelCase smallFallingBack{n, m, std::vector<double>(n * n, 0.0), {}, {1, 2}};
  for (std::uint32_t i = 0; i < n; ++i) smallFallingBack.Slater_inv[i + i * n] = 1.0 + i / 64.0;
  smallFallingBack.Slater_inv[5 + 7 * n] = std::numeric_limits<double>::quiet_NaN();
  for (std::uint32_t i = 0; i < n * m; ++i)
    smallFallingBack.Updates.push_back(0.01 * static_cast<double>((i * 7) % 11) - 0.05);
  return {tiny, smallFallingBack};
}

TEST(KernelStorage, EveryFailedRequestSurfacesAsBadAlloc) {
  for (const KernelCase& c : requestingCases()) {
    SCOPED_TRACE(::testing::Message() << "n = " << c.n << ", m = " << c.m);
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
}

// The checked entry turns every failed request into its status instead, with
// the same guarantees, and writes nothing else.
TEST(KernelStorage, EveryFailedRequestOfTheCheckedEntryGivesOutOfMemory) {
  for (const KernelCase& c : requestingCases()) {
    SCOPED_TRACE(::testing::Message() << "n = " << c.n << ", m = " << c.m);
    std::vector<double> inverse = c.Slater_inv;
    SM_DeterminantRatio ratio{};
    const std::uint64_t start = failing_allocation::requestsMet();
    ASSERT_EQ(SM_update(inverse.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
                        c.Updates_index.data(), 0.0, &ratio, nullptr),
              SM_SUCCESS);
    const std::uint64_t requests = failing_allocation::requestsMet() - start;
    ASSERT_GT(requests, 0u);

    for (std::uint64_t failing = 0; failing < requests; ++failing) {
      inverse = c.Slater_inv;
      const std::int64_t live = failing_allocation::liveBlocks();
      SM_Failure failure{-1, 7, 7.0};
      ratio = SM_DeterminantRatio{5.0, 5.0, 5.0, 5};
      failing_allocation::failAfter(failing);
      const SM_Status status = SM_update(inverse.data(), c.n, c.n, c.m, c.Updates.data(), c.n,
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

// The batch of three problems below: problem k takes the first k + 1
// updates, so each needs more scratch than the one before it and cannot
// make do with what the problems before it were given.
std::vector<SM_Problem> growingBatch(const KernelCase& c, std::vector<std::vector<double>>& inverses) {
  inverses.assign(3, c.Slater_inv);
  std::vector<SM_Problem> problems;
  for (std::uint32_t k = 0; k < 3; ++k)
    problems.push_back({inverses[k].data(), 3, 3, k + 1, c.Updates.data(), 3,
                        c.Updates_index.data(), 0.0});
  return problems;
}

// In a batch, the problem whose request fails reports it, with its inverse
// untouched; the problems before it are updated as if nothing had happened,
// and no block is left. (A failing request here makes every later one fail
// too, so every problem from the failing one on reports it.) Each request of
// the batch fails in turn, and each problem is the first to fail for one of
// them.
TEST(KernelStorage, FailedRequestInABatchStaysWithItsProblem) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<std::vector<double>> expected(3, c.Slater_inv);
  for (std::uint32_t k = 0; k < 3; ++k)
    ASSERT_EQ(SM_update(expected[k].data(), 3, 3, k + 1, c.Updates.data(), 3,
                        c.Updates_index.data(), 0.0, nullptr, nullptr),
              SM_SUCCESS);
  std::vector<std::vector<double>> inverses;
  std::vector<SM_Problem> problems = growingBatch(c, inverses);
  std::vector<SM_Outcome> outcomes(3);
  SM_releaseBatchScratch();  // the thread's scratch from earlier batches would serve them all
  const std::uint64_t start = failing_allocation::requestsMet();
  ASSERT_EQ(SM_updateBatch(problems.data(), outcomes.data(), 3, 1), SM_SUCCESS);
  const std::uint64_t requests = failing_allocation::requestsMet() - start;

  bool firstToFail[3] = {};
  for (std::uint64_t failing = 0; failing < requests; ++failing) {
    problems = growingBatch(c, inverses);
    SM_releaseBatchScratch();
    const std::int64_t live = failing_allocation::liveBlocks();
    failing_allocation::failAfter(failing);
    const SM_Status status = SM_updateBatch(problems.data(), outcomes.data(), 3, 1);
    failing_allocation::neverFail();
    EXPECT_EQ(status, SM_OUT_OF_MEMORY) << "request " << failing;
    std::uint32_t updated = 0;
    while (updated < 3 && outcomes[updated].status == SM_SUCCESS) ++updated;
    if (updated < 3) firstToFail[updated] = true;
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (k < updated) {
        EXPECT_TRUE(kernel_test::sameBits(expected[k], inverses[k])) << "request " << failing;
        continue;
      }
      EXPECT_EQ(outcomes[k].status, SM_OUT_OF_MEMORY) << "request " << failing << ", problem " << k;
      EXPECT_EQ(outcomes[k].ratio.value, 1.0);
      EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, inverses[k])) << "request " << failing;
    }
    SM_releaseBatchScratch();
    EXPECT_EQ(failing_allocation::liveBlocks(), live) << "request " << failing;
  }
  EXPECT_TRUE(firstToFail[0] && firstToFail[1] && firstToFail[2]);
}

// A thread keeps its scratch from one problem to the next and from one
// batch to the next: a batch of problems of one size on one thread asks for
// no more storage than one of them does alone, and the batches after it for
// none, until the scratch is released.
TEST(KernelStorage, ABatchOfOneSizeAsksOncePerThread) {
  const KernelCase c{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                     {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  std::vector<std::vector<double>> inverses(5, c.Slater_inv);
  std::vector<SM_Problem> problems;
  for (auto& inverse : inverses)
    problems.push_back({inverse.data(), 3, 3, 3, c.Updates.data(), 3, c.Updates_index.data(), 0.0});
  std::vector<SM_Outcome> outcomes(5);
  const auto requestsOf = [&](std::size_t count) {
    const std::uint64_t start = failing_allocation::requestsMet();
    EXPECT_EQ(SM_updateBatch(problems.data(), outcomes.data(), count, 1), SM_SUCCESS);
    return failing_allocation::requestsMet() - start;
  };
  SM_releaseBatchScratch();
  const std::uint64_t one = requestsOf(1);
  EXPECT_GT(one, 0u);
  EXPECT_EQ(requestsOf(5), 0u);
  SM_releaseBatchScratch();
  EXPECT_EQ(requestsOf(5), one);
  EXPECT_EQ(requestsOf(5), 0u);
}

}  // namespace
