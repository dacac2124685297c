// The route plan's thresholds through the kernel: a call on each side of
// every one, on a clean input, gives the dense transcription's bits, and in
// the build that counts routes it takes the route its side is meant to take
// and not the one across the threshold.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RoutesTaken.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::routeBit;
using sm_kernel::Route;

constexpr unsigned kSmallOrder =
    routeBit(Route::PassesColumnByColumn) | routeBit(Route::PassesFactorByFactor);
constexpr unsigned kGeneralStage1 = routeBit(Route::VectorsWhole) |
                                    routeBit(Route::VectorsStreamed) |
                                    routeBit(Route::VectorsPacked);

struct Side {
  const char* name;
  std::uint32_t n, m;
  unsigned taken;     // routes it must take
  unsigned excluded;  // and must not
};

void PrintTo(const Side& s, std::ostream* os) { *os << s.name; }

class RoutePlanSides : public ::testing::TestWithParam<Side> {};

TEST_P(RoutePlanSides, TakeTheirRouteWithTheBitsOfTheDenseReference) {
  const Side& side = GetParam();
  std::mt19937_64 random(side.n * 131 + side.m);
  const KernelCase c = kernel_test::nearIdentityCase(
      side.n, side.m, random, [&](std::uint32_t) { return static_cast<std::uint32_t>(1 + random() % side.n); });
  std::vector<double> expected = c.Slater_inv;
  ASSERT_TRUE(dense_reference::tryDenseMaponiA3(expected.data(), c.n, c.m, c.Updates.data(),
                                                c.Updates_index.data()));
  const kernel_test::RoutesTaken routes;
  EXPECT_TRUE(kernel_test::sameBits(expected, kernel_test::runKernel(c)));
  EXPECT_TRUE(routes.took(side.taken, side.excluded));
}

// The values are those of RoutePlan.hpp, written out: a threshold that moves
// moves a case across it.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, RoutePlanSides,
    ::testing::Values(
        Side{"NoUpdates", 5, 0, routeBit(Route::NoUpdates), kSmallOrder | kGeneralStage1},
        Side{"SingleUpdate", 40, 1, routeBit(Route::SingleUpdate), kGeneralStage1},
        // Small orders: any count up to order 32, up to two updates up to 128.
        Side{"SmallOrderAnyCount", 32, 16, routeBit(Route::PassesFactorByFactor), kGeneralStage1},
        Side{"PastAnyCountFewUpdates", 33, 2, routeBit(Route::PassesColumnByColumn),
             kGeneralStage1},
        Side{"PastAnyCountMoreUpdates", 33, 3, routeBit(Route::VectorsWhole), kSmallOrder},
        Side{"SmallOrderLargest", 128, 2, routeBit(Route::PassesColumnByColumn), kGeneralStage1},
        Side{"PastSmallOrders", 129, 2, routeBit(Route::VectorsStreamed), kSmallOrder},
        // The tiny orders' pass: up to order 16 and sixteen updates, one
        // update up to order 8.
        Side{"TinyOrderLargest", 16, 16, routeBit(Route::TinyOrder), kSmallOrder | kGeneralStage1},
        Side{"PastTinyOrders", 17, 2, routeBit(Route::PassesColumnByColumn),
             routeBit(Route::TinyOrder)},
        Side{"PastTinyOrderUpdates", 16, 17, routeBit(Route::PassesFactorByFactor),
             routeBit(Route::TinyOrder)},
        Side{"TinyOrderOneUpdate", 8, 1, routeBit(Route::TinyOrder), routeBit(Route::SingleUpdate)},
        Side{"PastTinyOrderOneUpdate", 9, 1, routeBit(Route::SingleUpdate),
             routeBit(Route::TinyOrder)},
        // The small orders' passes: every factor on a few columns up to four.
        Side{"PassesColumnByColumn", 17, 4, routeBit(Route::PassesColumnByColumn),
             routeBit(Route::PassesFactorByFactor)},
        Side{"PassesFactorByFactor", 17, 5, routeBit(Route::PassesFactorByFactor),
             routeBit(Route::PassesColumnByColumn)},
        // Stage 1: whole up to order 128 from three updates, up to 256 with
        // at most one block of them; streamed up to sixteen updates, packed
        // past them.
        Side{"WholeOneBlockLargest", 256, 6, routeBit(Route::VectorsWhole),
             routeBit(Route::VectorsStreamed)},
        Side{"PastWholeOneBlock", 257, 6, routeBit(Route::VectorsStreamed),
             routeBit(Route::VectorsWhole)},
        Side{"WholeOneBlockOnly", 256, 7, routeBit(Route::VectorsStreamed),
             routeBit(Route::VectorsWhole)},
        Side{"WholeLargest", 128, 17, routeBit(Route::VectorsWhole),
             routeBit(Route::VectorsPacked)},
        Side{"PastWhole", 129, 17, routeBit(Route::VectorsPacked), routeBit(Route::VectorsWhole)},
        Side{"StreamedLargest", 129, 16, routeBit(Route::VectorsStreamed),
             routeBit(Route::VectorsPacked)},
        Side{"StreamedMoreThanOneBlock", 129, 7, routeBit(Route::VectorsStreamed),
             routeBit(Route::VectorsPacked)},
        Side{"StreamedMeasuredInProduct", 129, 2, routeBit(Route::VectorsStreamed),
             routeBit(Route::VectorsWhole)},
        // Stage 2: on the components at orders of at least three times the
        // count of updates.
        Side{"StepsOnComponents", 120, 40, routeBit(Route::StepsOnComponents),
             routeBit(Route::StepsLevelByLevel)},
        Side{"StepsLevelByLevel", 119, 40, routeBit(Route::StepsLevelByLevel),
             routeBit(Route::StepsOnComponents)},
        // ... and from order 17 on (below it, calls that the tiny pass
        // gives back, and counts past its own).
        Side{"StepsOnComponentsSmallest", 17, 5, routeBit(Route::StepsOnComponents),
             routeBit(Route::StepsLevelByLevel)},
        Side{"StepsLevelByLevelBelowIt", 16, 17, routeBit(Route::StepsLevelByLevel),
             routeBit(Route::StepsOnComponents)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
