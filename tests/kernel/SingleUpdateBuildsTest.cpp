// The one-update route at the largest order it takes, on every vector build
// the processor runs, against the plain build: the same bits, the route
// taken. SingleUpdateTest.cpp compares the chosen build with the dense
// reference at that order, which costs a minute a run; here each build runs
// the route itself in one process, so every build meets that reference
// through the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"
#include "RoutePlan.hpp"
#include "SingleUpdate.hpp"
#include "VectorBuilds.hpp"

namespace {

using kernel_test::KernelCase;

// S^-1 after the route under `build`; fails the test where the route
// declines the call or reports a break-down.
std::vector<double> updatedOn(const sm_kernel::VectorBuild& build, const KernelCase& c) {
  std::vector<double> inverse = c.Slater_inv, y(c.n);
  const sm_kernel::UpdateCall call{inverse.data(), c.n, c.n, 1, c.Updates.data(), c.n,
                                   c.Updates_index.data()};
  sm_kernel::Breakdown result{};
  EXPECT_TRUE(sm_kernel::updateSingle(call, sm_kernel::kZeroAtPivotSteps, nullptr, y.data(),
                                      *build.steps, &result))
      << build.name;
  EXPECT_EQ(result.update, 0u) << build.name;
  return inverse;
}

TEST(SingleUpdateAtTheLimit, EveryBuildGivesThePlainBuildsBits) {
  constexpr std::uint32_t n = sm_kernel::kSingleUpdateLargestOrder;
  static_assert(sm_kernel::takesSingleUpdateRoute(n, 1));
  std::mt19937_64 random(20261225);
  const std::uint32_t column = 1 + random() % n;
  const KernelCase c =
      kernel_test::nearIdentityCase(n, 1, random, [column](std::uint32_t) { return column; });
  const auto builds = sm_kernel::vectorBuilds();
  const std::vector<double> expected = updatedOn(builds.front(), c);
  for (const sm_kernel::VectorBuild& build : builds.subspan(1)) {
    if (!build.runsHere()) continue;  // VectorBuildsTest.cpp says which builds run here
    EXPECT_TRUE(kernel_test::sameBits(expected, updatedOn(build, c))) << build.name;
  }
}

}  // namespace
