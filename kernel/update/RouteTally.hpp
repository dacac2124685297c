// A count of the routes that the update takes (RoutePlan.hpp decides those
// that depend on sizes alone) and of each fall-back, for the tests that must
// show that their inputs reach every one. Built in only where
// SM_KERNEL_COUNT_ROUTES is defined (a test build of this layer); elsewhere
// noteRoute compiles to nothing and the kernel keeps no state at all.
#pragma once

#include <cstdint>

namespace sm_kernel {

enum class Route {
  NoUpdates,             // m = 0: the inverse as it was
  SingleUpdate,          // one update on its own route
  SingleUpdateFallBack,  // one update whose factor is not clean: the general stages
  VectorsWhole,          // stage 1: every column of S^-1 in one call of the product
  VectorsStreamed,       // stage 1: a few columns at a time from the caller's storage
  VectorsPacked,         // stage 1: blocks of S^-1 packed into scratch
  CoefficientsGatheredOnce,  // stage 3: the pivot rows' coefficients once for all groups
  CoefficientsRowByRow,      // stage 3: row by row for each group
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
  PassesColumnByColumn,  // the small order's passes: every factor on a few columns at a time
  PassesFactorByFactor,  // the small order's passes: one or two factors over a group of columns
  TinyOrder,          // a tiny order's call in its one pass
  TinyOrderFallBack,  // a tiny order whose data need the other routes
  kCount
};

#ifdef SM_KERNEL_COUNT_ROUTES
extern std::uint64_t routeCounts[static_cast<int>(Route::kCount)];
inline void noteRoute(Route route) { routeCounts[static_cast<int>(route)]++; }
#else
inline void noteRoute(Route) {}
#endif

}  // namespace sm_kernel
