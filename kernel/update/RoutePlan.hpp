// The route of one update through the stages, decided from its sizes alone:
// every size threshold of the kernel, each beside the measurement that set it
// and the case of bench/kernel_benchmarks that times it (cases are named
// Method/n:N/m:M; the small sizes' grid holds n in {16, 32, 64, 128}, the
// main one n in {64, 256, 512, 1024, 2048}); to time the other side of a
// threshold, move it past the case. A route decides only how the work is
// shared out, never the operations of an element or their order, so every
// route gives the same bits; what depends on the data (a factor that is not
// clean, a bound that fails) the route itself decides, and it then falls
// back on the general stages. The block sizes stay beside their loops.
#pragma once

#include <cstdint>

#include "VectorSteps.hpp"

namespace sm_kernel {

// ---------------------------------------------------------------------------
// The smallest orders (TinyOrder.hpp): the whole call in one pass of its
// own, before any other route, which takes the call where the data leave the
// common case.
//
// Up to order 16 and sixteen updates, and one update up to order 8. There
// the general stages' fixed costs (the scratch layout, the calls through the
// vector table, the steps' bookkeeping) weighed as much as their
// arithmetic: against the hand-written loop of the small sizes' grid
// (HandWritten/n:8/m:2 .. HandWritten/n:16/m:16, interleaved, three runs of
// the AVX-512 and AVX builds), the loop's time over ours went from
// 0.75-0.96 to 1.09-1.31 at n = 8 with two to eight updates, and to
// 0.91-1.55 at n = 16. With one update the single update's route kept more
// of a margin at n = 16 (1.13-1.3 against 0.78-0.90 by this pass, one run
// each, HandWritten/n:16/m:1), this pass at n = 8 (1.0-1.22 against
// 0.96-0.98, HandWritten/n:8/m:1). Past order 16 a call's vectors fill more
// registers than the builds have.
inline constexpr std::uint32_t kTinyOrderLargestOrder = 16;
inline constexpr std::uint32_t kTinyOrderMostUpdates = 16;
inline constexpr std::uint32_t kTinyOrderLargestForOneUpdate = 8;

constexpr bool takesTinyOrderRoute(std::uint32_t n, std::uint32_t m) {
  const std::uint32_t largest = m == 1 ? kTinyOrderLargestForOneUpdate : kTinyOrderLargestOrder;
  return m >= 1 && m <= kTinyOrderMostUpdates && n >= 1 && n <= largest;
}

// ---------------------------------------------------------------------------
// One update (SingleUpdate.hpp): y = S^-1 u, one factor, one pass.
//
// Up to the largest order timed. Since the product kept its scales in
// registers and the pass ran from the end of the matrix to its start, the
// route is the faster one at n = 2048 too (RankOne/n:2048/m:1 over
// MaponiA3/n:2048/m:1, medians of five interleaved runs: 1.06 by this route,
// 0.77-0.80 by the general stages, which a limit below 2048 sends it to).
// Past it nothing was timed, so the general stages keep those calls.
inline constexpr std::uint32_t kSingleUpdateLargestOrder = 2048;

constexpr bool takesSingleUpdateRoute(std::uint32_t n, std::uint32_t m) {
  return m == 1 && n >= 1 && n <= kSingleUpdateLargestOrder;
}

// ---------------------------------------------------------------------------
// Several updates on a small matrix (SmallOrder.hpp): stage 1 as one
// product, stage 3 as m rank-one passes over the whole matrix.
//
// Up to order 128, and past order 32 only with few updates: at n = 64 and
// 128 the general stages were faster from eight updates on (at n = 64: 9.6
// against 9.8 us with eight, 17.2 against 19.0 with sixteen:
// MaponiA3/n:64/m:8 and MaponiA3/n:64/m:16 of the small sizes' grid), their
// blocked carry reading and writing each column once for all factors; with
// two updates this route took 16-20% off them at n = 128
// (MaponiA3/n:128/m:2). With four it once did too, but since the general
// stages' later changes they took less (Workspace/n:128/m:4: 8.1-8.2 us
// against 9.7-11.2 by this route; Workspace/n:64/m:4: 2.5 against 2.7-3.0;
// three interleaved runs, AVX-512 build). Up to order 32 the route keeps
// every count (MaponiA3/n:32/m:8 and MaponiA3/n:32/m:16 time it).
inline constexpr std::uint32_t kSmallOrderLargestOrder = 128;
inline constexpr std::uint32_t kSmallOrderAnyCount = 32;
inline constexpr std::uint32_t kSmallOrderMostUpdatesPastIt = 2;

// One update has a route of its own.
constexpr bool takesSmallOrderRoute(std::uint32_t n, std::uint32_t m) {
  return m >= 2 && n >= 1 && n <= kSmallOrderLargestOrder &&
         (n <= kSmallOrderAnyCount || m <= kSmallOrderMostUpdatesPastIt);
}

// Up to this many factors the small order's passes take every factor on a
// few columns before the next columns; with more, one factor (or two) at a
// time over a group of columns. Measured at n = 16 .. 64: 5-20% faster for
// two and four factors, 5-15% slower for eight and sixteen (the cases
// MaponiA3/n:16/m:2 .. MaponiA3/n:32/m:16 of the small sizes' grid).
inline constexpr std::uint32_t kFactorsColumnByColumn = 4;

// ---------------------------------------------------------------------------
// Stage 1 of the general stages (InitialVectors.hpp).
//
// Up to order 128 S^-1 stays in the second-level cache: each block of
// kMaxBlock updates takes every column in one call of the product, read where
// it stands. Beside packing and streaming this took 3-10% off calls of three
// to twelve updates at n = 64 and 128 (MaponiA3/n:64/m:8, MaponiA3/n:64/m:16,
// MaponiA3/n:128/m:8 and MaponiA3/n:128/m:16 take it). One or two updates
// are streamed instead, measured in the product (below).
inline constexpr std::uint32_t kWholeLargestOrder = 128;

// With one block of updates (up to kMaxBlock), up to order 256 (S^-1 512
// KiB, still in the second-level cache): the block's sums are then loaded
// and stored once instead of once for every few columns streamed. Against
// streaming at n = 256 with four updates that took about a seventh off
// stage 1 (timed on its own beside dgemm), and whole calls went from
// 0.85-0.87 of Woodbury's speed to 0.91-0.94 (MaponiA3/n:256/m:4, three
// interleaved runs, AVX-512 build). Every count up to 256 looked no worse
// (sixteen updates 1.34-1.41 to 1.57-1.79 of Woodbury's time, 64 no
// change), but more than one block stays below 129 so that the seeded
// inputs of the route tests (up to order 160) still reach the streamed and
// packed ways.
inline constexpr std::uint32_t kWholeOneBlockLargestOrder = 256;
static_assert(kWholeLargestOrder <= kWholeOneBlockLargestOrder, "the larger limit bounds both");

// Up to this many updates the columns are read straight from the caller's
// storage, a few at a time, by every block of updates in turn; with more,
// each block of S^-1 is packed into scratch and used by every block of
// updates. With sixteen, reading the columns where they stand took 10-15%
// off whole calls at n = 512 to 2048 (MaponiA3/n:512/m:16 ..
// MaponiA3/n:2048/m:16, interleaved runs, AVX-512 and AVX builds): the
// packing is a pass of its own that waits on memory, and three blocks of
// updates use each element too few times to repay it. With 64, multiplying
// the block where it stands took 10-20% more (MaponiA3/n:1024/m:64,
// MaponiA3/n:2048/m:64).
inline constexpr std::uint32_t kStreamedMostUpdates = 16;

constexpr bool copiesPanels(std::uint32_t m) { return m > kStreamedMostUpdates; }

// One or two updates leave the arithmetic units time to measure the columns
// of S^-1 (the bound that stage 3 needs) in the product itself; the loops
// have such a product for one and two vectors. No case of the benchmarks'
// grids takes it past the two routes above.
inline constexpr std::uint32_t kMeasuredInProductMostUpdates = 2;

// How the general stage 1 reads S^-1.
enum class InitialVectorsWay : std::uint8_t {
  Whole,     // every column in one call of the product, measured as it is read
  Streamed,  // a few columns at a time from the caller's storage
  Packed,    // blocks packed into scratch, measured as they are packed
};

constexpr InitialVectorsWay initialVectorsWay(std::uint32_t n, std::uint32_t m) {
  const std::uint32_t wholeLargest = m <= kMaxBlock ? kWholeOneBlockLargestOrder : kWholeLargestOrder;
  if (n <= wholeLargest && m > kMeasuredInProductMostUpdates) return InitialVectorsWay::Whole;
  return copiesPanels(m) ? InitialVectorsWay::Packed : InitialVectorsWay::Streamed;
}

// ---------------------------------------------------------------------------
// Stage 2 (PivotSteps.hpp).
//
// Up to this many updates, and at orders of at least three times their
// count, the steps run on an m x m matrix of the vectors' components first,
// then carry each vector to its level in one pass; otherwise the vectors go
// level by level. The steps on the components take some m^3 / 3 operations
// besides the m^2 n / 2 of the vectors, which pays at higher orders only:
// measured, a loss at n = 2m, a quarter less time for stage 2 at n = 16m
// (MaponiA3/n:256/m:16 and MaponiA3/n:1024/m:64; no case of the grids has
// n = 2m on the general stages). The limit is room: the m * m components
// share the room of stage 3's pivot coefficients. Up to order 16 the steps
// are few and short, and the components' own bookkeeping (gathered, swapped,
// then the vectors carried by position) took longer than the vectors' steps
// themselves: level by level took 3-8% off n = 8, m = 2 and 10-20% off
// n = 16, m = 4 (three interleaved runs of the whole call each).
inline constexpr std::uint32_t kComponentsLimit = 128;
inline constexpr std::uint32_t kComponentsSmallestOrder = 17;

constexpr bool carriesComponents(std::uint32_t n, std::uint32_t m) {
  return m <= kComponentsLimit && n >= 3 * m && n >= kComponentsSmallestOrder;
}

// ---------------------------------------------------------------------------
// Stage 3 (ColumnFactors.hpp).
//
// Up to this many factors the coefficients of the pivot rows are gathered
// once for all column groups, m * m values (128 KiB at the limit); with more,
// row by row for each group, m values. No timing of it was kept, and no case
// of the benchmarks reaches it (they have 64 updates at the most).
inline constexpr std::uint32_t kCoefficientMatrixLimit = 128;
static_assert(kComponentsLimit <= kCoefficientMatrixLimit, "room for stage 2's components");

constexpr bool keepsCoefficientMatrix(std::uint32_t m) { return m <= kCoefficientMatrixLimit; }

// ---------------------------------------------------------------------------
// The plan of one call.

enum class UpdateRoute : std::uint8_t {
  NoUpdates,     // m = 0: the inverse stays as it is
  SingleUpdate,  // falls back on the general stages for an unclean factor
  SmallOrder,    // its stage 3 falls back on the general one when its bound fails
  General,
};

struct RoutePlan {
  UpdateRoute route;
  // For the general stages, also where a route falls back on them:
  InitialVectorsWay initialVectors;
  bool measuredInProduct;     // stage 1 (streamed, or the small order's) measures as it multiplies
  bool stepsOnComponents;     // stage 2 on the m x m components first
  bool factorsColumnByColumn; // the small order's passes: every factor on a few columns at a time
  bool tinyOrder;             // the tiny order's pass first, `route` where it gives the call back
};

constexpr UpdateRoute updateRoute(std::uint32_t n, std::uint32_t m) {
  if (m == 0) return UpdateRoute::NoUpdates;
  if (takesSingleUpdateRoute(n, m)) return UpdateRoute::SingleUpdate;
  if (takesSmallOrderRoute(n, m)) return UpdateRoute::SmallOrder;
  return UpdateRoute::General;
}

constexpr RoutePlan planRoute(std::uint32_t n, std::uint32_t m) {
  return RoutePlan{updateRoute(n, m), initialVectorsWay(n, m),
                   m <= kMeasuredInProductMostUpdates, carriesComponents(n, m),
                   m <= kFactorsColumnByColumn, takesTinyOrderRoute(n, m)};
}

}  // namespace sm_kernel
