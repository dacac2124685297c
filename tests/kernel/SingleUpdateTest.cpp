// One update (m = 1), which takes a route of its own: the dense
// transcription's bits at orders around its blocks of columns and rows, on
// clean inputs, signed zeros, a column that overflows, and the inputs
// that send the call back to the general stages (an infinity or NaN in S^-1
// or in u, a zero denominator). In the build that counts routes, each call
// must also have taken the route it is meant to take.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RoutePlan.hpp"
#include "RoutesTaken.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::routeBit;
using kernel_test::RoutesTaken;
using sm_kernel::Route;

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr unsigned kOwnRoute = routeBit(Route::SingleUpdate);
constexpr unsigned kFallBack = routeBit(Route::SingleUpdateFallBack);

struct Spoil {
  const char* name;
  void (*apply)(KernelCase& c, std::mt19937_64& random);
  unsigned route;                // the one MaponiA3 takes
  bool zeroDenominator = false;  // SM_update reports a break-down, on the route's own test
};

void PrintTo(const Spoil& s, std::ostream* os) { *os << s.name; }

std::uint32_t below(std::mt19937_64& random, std::uint32_t bound) {
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
}

KernelCase cleanCase(std::uint32_t n, std::mt19937_64& random) {
  const std::uint32_t column = 1 + below(random, n);
  return kernel_test::nearIdentityCase(n, 1, random, [column](std::uint32_t) { return column; });
}

const Spoil kSpoils[] = {
    {"Clean", [](KernelCase&, std::mt19937_64&) {}, kOwnRoute},
    {"SignedZeros",
     [](KernelCase& c, std::mt19937_64& random) {
       for (std::uint32_t t = 0; t < c.n; ++t) {
         c.Slater_inv[below(random, c.n * c.n)] = t % 2 ? -0.0 : 0.0;
         c.Updates[below(random, c.n)] = t % 2 ? 0.0 : -0.0;
       }
     },
     kOwnRoute},
    {"ColumnThatOverflows",
     [](KernelCase& c, std::mt19937_64& random) {
       const std::uint32_t j = below(random, c.n);
       for (std::uint32_t i = 0; i < c.n; ++i)
         c.Slater_inv[i + j * c.n] = (i % 2 ? -0.75 : 0.75) * std::numeric_limits<double>::max();
       c.Updates[j] = 0.0;
       c.Updates[c.Updates_index[0] - 1] = 1.0;  // the factor's elements are near -0.5
     },
     kOwnRoute},
    {"InfinityInTheInverse",
     [](KernelCase& c, std::mt19937_64& random) { c.Slater_inv[below(random, c.n * c.n)] = kInf; },
     kFallBack},
    {"NaNInTheUpdate",
     [](KernelCase& c, std::mt19937_64& random) {
       c.Updates[below(random, c.n)] = std::numeric_limits<double>::quiet_NaN();
     },
     kFallBack},
    {"ZeroDenominator",
     [](KernelCase& c, std::mt19937_64&) {
       const std::uint32_t col = c.Updates_index[0] - 1;
       for (std::uint32_t i = 0; i < c.n * c.n; ++i) c.Slater_inv[i] = i % (c.n + 1) == 0;
       for (std::uint32_t i = 0; i < c.n; ++i) c.Updates[i] = i == col ? -1.0 : 0.5;
     },
     kFallBack, true},
};

class SingleUpdate : public ::testing::TestWithParam<Spoil> {};

// The routes a call must take, and those it must not, at order n: up to the
// tiny pass's limit for one update the pass takes first what this route
// would take, and gives back what it would fall back on.
struct ExpectedRoutes {
  unsigned taken, excluded;
};

ExpectedRoutes routesAt(std::uint32_t n, unsigned route) {
  constexpr unsigned kTiny = routeBit(Route::TinyOrder), kGivenBack = routeBit(Route::TinyOrderFallBack);
  if (!sm_kernel::takesTinyOrderRoute(n, 1)) return {route, kOwnRoute ^ kFallBack ^ route};
  if (route == kOwnRoute) return {kTiny, kOwnRoute | kFallBack | kGivenBack};
  return {kGivenBack | route, kTiny | (kOwnRoute ^ kFallBack ^ route)};
}

TEST_P(SingleUpdate, AgreesBitForBitWithDenseReference) {
  std::mt19937_64 random(20261222);
  for (std::uint32_t n : {1u, 2u, 5u, 16u, 33u, 64u, 127u, 255u, 256u, 257u, 300u}) {
    KernelCase c = cleanCase(n, random);
    GetParam().apply(c, random);
    std::vector<double> expected = c.Slater_inv;
    denseMaponiA3(expected.data(), n, 1, c.Updates.data(), c.Updates_index.data());
    const RoutesTaken byValue;
    EXPECT_TRUE(kernel_test::sameBits(expected, kernel_test::runKernel(c))) << "n = " << n;
    const ExpectedRoutes byValueRoutes = routesAt(n, GetParam().route);
    EXPECT_TRUE(byValue.took(byValueRoutes.taken, byValueRoutes.excluded)) << "n = " << n;

    // SM_update tests the last denominator too: a zero one is its own
    // route's break-down, whatever MaponiA3 does with it.
    std::vector<double> checked = c.Slater_inv;
    const RoutesTaken byCheckedEntry;
    const SM_Status status = SM_update(checked.data(), n, n, 1, c.Updates.data(), n,
                                       c.Updates_index.data(), 0.0, nullptr, nullptr);
    const bool zero = GetParam().zeroDenominator;
    EXPECT_EQ(status, zero ? SM_BREAKDOWN : SM_SUCCESS) << "n = " << n;
    EXPECT_TRUE(kernel_test::sameBits(zero ? c.Slater_inv : expected, checked)) << "n = " << n;
    const ExpectedRoutes checkedRoutes = routesAt(n, zero ? kOwnRoute : GetParam().route);
    EXPECT_TRUE(byCheckedEntry.took(checkedRoutes.taken, checkedRoutes.excluded)) << "n = " << n;
  }
}

// Both sides of the largest order the route takes, on a clean input: the
// route at the limit, the general stages one past it. The dense reference
// costs some 2 n^3 operations at these orders, so it runs once: the build
// that counts routes checks only the routes, the other one only the bits.
TEST(SingleUpdateLimit, AgreesBitForBitWithDenseReferenceOnBothSides) {
  constexpr std::uint32_t kLimit = sm_kernel::kSingleUpdateLargestOrder;
  std::mt19937_64 random(20261223);
  for (std::uint32_t n : {kLimit, kLimit + 1}) {
    const KernelCase c = cleanCase(n, random);
    const RoutesTaken routes;
    const std::vector<double> result = kernel_test::runKernel(c);
    if (!kernel_test::kRoutesCounted) {
      std::vector<double> expected = c.Slater_inv;
      denseMaponiA3(expected.data(), n, 1, c.Updates.data(), c.Updates_index.data());
      EXPECT_TRUE(kernel_test::sameBits(expected, result)) << "n = " << n;
    }
    const unsigned general = routeBit(Route::VectorsStreamed);
    EXPECT_TRUE(n == kLimit ? routes.took(kOwnRoute, kFallBack | general)
                            : routes.took(general, kOwnRoute | kFallBack))
        << "n = " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SingleUpdate, ::testing::ValuesIn(kSpoils),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
