// A count of the routes that stages 2 and 3 take, for the tests that must show
// that their inputs reach every route. Built in only where
// SM_KERNEL_COUNT_ROUTES is defined (a test build of the stages); elsewhere
// noteRoute compiles to nothing and the kernel keeps no state at all.
#pragma once

#include <cstdint>

namespace sm_kernel {

enum class Route {
  AllNaNResult,      // a zero or NaN denominator: the result is all NaN
  BlockedInPlace,    // a column carried in place through the finite factors
  BlockedInScratch,  // carried in scratch, came out finite
  BlockedThenAgain,  // carried in scratch, came out non-finite: again on its own
  PastFinitePrefix,  // a column on its own through factors after the finite ones
  ExactFinite,       // a factor on a column finite off the factor's row
  ExactOneBadRow,    // a factor on a column with one non-finite row off it
  ExactAllNaN,       // a factor on a column with more: all NaN from then on
  StepsOnComponents, // stage 2: the steps on the m x m components, then the vectors
  StepsLevelByLevel, // stage 2: the vectors carried from one level to the next
  SmallOrderPasses,  // a small order: the factors as rank-one passes over the whole matrix
  SmallOrderPassesLargest,  // the same, S^-1 within the bound by its largest magnitude, not its sum
  SmallOrderFallBack,  // a small order whose bound fails: the general stage 3
  kCount
};

#ifdef SM_KERNEL_COUNT_ROUTES
extern std::uint64_t routeCounts[static_cast<int>(Route::kCount)];
inline void noteRoute(Route route) { routeCounts[static_cast<int>(route)]++; }
#else
inline void noteRoute(Route) {}
#endif

}  // namespace sm_kernel
