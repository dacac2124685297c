// Which routes the kernel took while a test ran, read from the build of the
// kernel that counts them (SM_KERNEL_COUNT_ROUTES, RouteTally.hpp). In the
// other builds nothing is counted: the same tests then check only their
// results, and every check of a route passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>

#include "RouteTally.hpp"

namespace kernel_test {

using sm_kernel::Route;

// A set of routes, one bit a route.
constexpr unsigned routeBit(Route route) { return 1u << static_cast<int>(route); }
static_assert(static_cast<int>(Route::kCount) <= 32, "a set of routes fits in 32 bits");

#ifdef SM_KERNEL_COUNT_ROUTES
inline constexpr bool kRoutesCounted = true;
#else
inline constexpr bool kRoutesCounted = false;
#endif

// The counts when it was made; taken() gives the routes counted since.
class RoutesTaken {
 public:
  RoutesTaken() {
#ifdef SM_KERNEL_COUNT_ROUTES
    for (int r = 0; r < kRoutes; ++r) before_[r] = sm_kernel::routeCounts[r];
#endif
  }

  unsigned taken() const {
    unsigned routes = 0;
#ifdef SM_KERNEL_COUNT_ROUTES
    for (int r = 0; r < kRoutes; ++r)
      if (sm_kernel::routeCounts[r] > before_[r]) routes |= 1u << r;
#endif
    return routes;
  }

  // Success where every route of `expected` was taken and none of
  // `excluded`, or where nothing is counted.
  ::testing::AssertionResult took(unsigned expected, unsigned excluded = 0) const {
    if (!kRoutesCounted) return ::testing::AssertionSuccess();
    const unsigned routes = taken();
    if ((routes & expected) == expected && (routes & excluded) == 0)
      return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << std::hex << "routes taken 0x" << routes << ", expected 0x" << expected
            << ", excluded 0x" << excluded;
    return ::testing::AssertionFailure() << message.str();
  }

 private:
  static constexpr int kRoutes = static_cast<int>(Route::kCount);
  [[maybe_unused]] std::uint64_t before_[kRoutes] = {};  // read only where routes are counted
};

}  // namespace kernel_test
