// A storage request that cannot be met inside the kernel leaves it as
// std::bad_alloc, with the caller's inverse untouched and no scratch left.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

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

}  // namespace
