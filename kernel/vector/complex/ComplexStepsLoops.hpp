// The complex loops of ComplexSteps.hpp, written once over the lanes of a
// build: L gives the register type V (a GCC/clang vector of L::kWidth
// doubles, on which + - * act lane by lane as the scalar operations do), its
// loads, stores and broadcasts, loads and stores of a register's first few
// doubles only (loadPart filling the other lanes with zeros, storePart
// leaving what is past them untouched), a register of one pair of values
// repeated, how the interleaved complex values of two registers are split
// into their parts and joined again, and, within each pair of lanes, the
// two swapped (swapPairs) or either one twice (realTwice, imagTwice). Each
// build's file includes this header once, compiled for its instruction set.
//
// Rows go kRowVectors registers at a time; in the interleaved loops the
// rows before the columns' first whole register and past their last take
// a register part filled, the same operations lane by lane; in the planar
// ones the rows past the last whole block take the scalar operations of
// ComplexArithmetic.hpp, which are the same operations in the same order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "ComplexArithmetic.hpp"
#include "ComplexSteps.hpp"

namespace sm_kernel::complex_loops {

inline Complex at(const double* interleaved, std::uint32_t i) {
  return {interleaved[2 * i], interleaved[2 * i + 1]};
}

// Columns this long make a matrix of 4 MiB or more, past a core's
// second-level cache. The loops then request each column's rows
// kPrefetchAheadRows ahead of the block they work on: from the third-level
// cache or memory the hardware prefetcher alone falls behind on several
// streams at once, and shorter columns lose more to the requests than they
// gain (measured at 64, 256 and 1024 rows).
inline constexpr std::uint32_t kPrefetchFromRows = 512;
inline constexpr std::uint32_t kPrefetchAheadRows = 128;

// Shorter columns on the same sets of the first-level cache
// (columnsShareCacheSets: n = 256 with ld = n) are asked for close ahead,
// one update alone: the lines the processor fetches for them on its own
// are evicted by the other columns' before they are read. Measured on
// whole calls at n = 256, interleaved with the code before: y = S^-1 u 8
// columns a pass with its rows asked for 32 ahead (8 lines) took the call
// to 0.92-0.93x its time at 64 columns a pass, 8 columns without requests
// to 0.96-0.97x; 16, 24 or 48 rows ahead gained less, and into the
// second-level cache only (prefetcht2) lost 10-15%. The factor pass asking
// 16 rows ahead with the intent to write took about 2% more off; 8, 24 or
// 64 rows no more. At n = 64 (columns 1 KiB apart) the same requests
// added 2-15%.
inline constexpr std::uint32_t kSameSetsAheadRows = 32;
inline constexpr std::uint32_t kSameSetsFactorAheadRows = 16;

// Requests the cache lines of the `rows` interleaved values of `column`
// that start `ahead` rows past row i; ForWriting: with the intent to write
// them. The addresses are formed as integers, since they may lie past the
// end of the matrix, where a pointer may not point; a request for any
// address is harmless, as prefetches never fault.
template <std::uint32_t rows, std::uint32_t ahead = kPrefetchAheadRows, bool ForWriting = false>
inline void requestAhead(const double* column, std::uint32_t i) {
  constexpr std::uint32_t kLineBytes = 64, kValueBytes = 2 * sizeof(double);
  const std::uintptr_t first =
      reinterpret_cast<std::uintptr_t>(column) + kValueBytes * (std::uintptr_t{i} + ahead);
#pragma GCC unroll 8
  for (std::uint32_t l = 0; l < rows * kValueBytes / kLineBytes; l++)
    __builtin_prefetch(reinterpret_cast<const void*>(first + kLineBytes * l), ForWriting ? 1 : 0);
}

// Whether the q columns (q > 1), standing equally far apart, fall on the
// same cache sets; one column alone shares them with none.
inline bool columnsShareCacheSets(const double* const* col, std::uint32_t q) {
  if (q < 2) return false;
  const std::uintptr_t apart =
      reinterpret_cast<std::uintptr_t>(col[1]) - reinterpret_cast<std::uintptr_t>(col[0]);
  return sm_kernel::columnsShareCacheSets(apart);
}

// The rows from `from` on that one part-filled register takes first, so
// that every whole register's loads and stores from the q columns lie
// within one cache line: a register that straddles two lines costs two
// accesses (measured at 256 rows, a quarter of the time of either pass).
// None when the columns do not all stand alike within a register's width,
// as with an odd leading dimension.
template <typename L>
std::uint32_t rowsBeforeLine(const double* const* col, std::uint32_t q, std::uint32_t from,
                             std::uint32_t to) {
  constexpr std::uintptr_t kBytes = L::kWidth * sizeof(double), kValue = 2 * sizeof(double);
  const auto place = [&](std::uint32_t r) {
    return reinterpret_cast<std::uintptr_t>(col[r] + 2 * std::size_t{from}) % kBytes;
  };
  const std::uintptr_t first = place(0);
  if (first % kValue != 0) return 0;
  for (std::uint32_t r = 1; r < q; r++)
    if (place(r) != first) return 0;
  return std::min<std::uint32_t>((kBytes - first) % kBytes / kValue, to - from);
}

// K updates (1 .. kComplexBlock) of addProducts over the whole blocks of NV
// registers of interleaved rows from row `from` on, both sums of every
// update in registers over the whole depth for each block; AheadRows > 0:
// with requestAhead that far. Returns the row where the blocks end.
template <typename L, std::uint32_t K, std::uint32_t NV, std::uint32_t AheadRows>
std::uint32_t addProductsInBlocks(double* const* byRe, double* const* byIm, bool fromZero,
                                  const double* const* col, const double* const* u,
                                  std::uint32_t depth, std::uint32_t from, std::uint32_t n) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, rows = NV * W / 2;
  std::uint32_t i = from;
  for (; i + rows <= n; i += rows) {
    V a[K][NV], b[K][NV];
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < K; k++)
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) {
        a[k][v] = fromZero ? L::zero() : L::load(byRe[k] + 2 * i + v * W);
        b[k][v] = fromZero ? L::zero() : L::load(byIm[k] + 2 * i + v * W);
      }
    for (std::uint32_t t = 0; t < depth; t++) {
      V x[NV];
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) x[v] = L::load(col[t] + 2 * i + v * W);
      if constexpr (AheadRows > 0) requestAhead<rows, AheadRows>(col[t], i);
#pragma GCC unroll 16
      for (std::uint32_t k = 0; k < K; k++) {
        const V ur = L::broadcast(u[k][2 * t]), ui = L::broadcast(u[k][2 * t + 1]);
#pragma GCC unroll 8
        for (std::uint32_t v = 0; v < NV; v++) {
          a[k][v] = a[k][v] + x[v] * ur;
          b[k][v] = b[k][v] + x[v] * ui;
        }
      }
    }
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < K; k++)
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) {
        L::store(byRe[k] + 2 * i + v * W, a[k][v]);
        L::store(byIm[k] + 2 * i + v * W, b[k][v]);
      }
  }
  return i;
}

// K updates of addProducts over the `count` rows from row i on, fewer
// than one register holds: the same operations on one register, part
// filled; its other lanes hold zeros, whose results are not stored.
template <typename L, std::uint32_t K>
void addProductsPart(double* const* byRe, double* const* byIm, bool fromZero,
                     const double* const* col, const double* const* u, std::uint32_t depth,
                     std::uint32_t i, std::uint32_t count) {
  using V = typename L::V;
  if (count == 0) return;
  const std::uint32_t parts = 2 * count;
  V a[K], b[K];
  for (std::uint32_t k = 0; k < K; k++) {
    a[k] = fromZero ? L::zero() : L::loadPart(byRe[k] + 2 * i, parts);
    b[k] = fromZero ? L::zero() : L::loadPart(byIm[k] + 2 * i, parts);
  }
  for (std::uint32_t t = 0; t < depth; t++) {
    const V x = L::loadPart(col[t] + 2 * i, parts);
    for (std::uint32_t k = 0; k < K; k++) {
      a[k] = a[k] + x * L::broadcast(u[k][2 * t]);
      b[k] = b[k] + x * L::broadcast(u[k][2 * t + 1]);
    }
  }
  for (std::uint32_t k = 0; k < K; k++) {
    L::storePart(byRe[k] + 2 * i, a[k], parts);
    L::storePart(byIm[k] + 2 * i, b[k], parts);
  }
}

// The registers of rows that one update's blocks of four leave over: at
// most one part filled before the columns' first line, three whole ones and
// one part filled at the end. Register r starts at row `row[r]` and holds
// `parts[r]` doubles.
struct LeftOverRegisters {
  static constexpr std::uint32_t kMost = 5;
  std::uint32_t count = 0;
  std::uint32_t row[kMost], parts[kMost];

  void add(std::uint32_t from, std::uint32_t doubles) {
    row[count] = from;
    parts[count] = doubles;
    count++;
  }
};

// One update's addProducts over R left-over registers at once, in one sweep
// over the depth: each sum still takes its terms in ascending t, and the
// sweep's own work (the columns' addresses, the broadcasts of u) is shared
// by them all, where a sweep for each of them cost as much again as the
// rows' arithmetic at 64 rows.
template <typename L, std::uint32_t R>
void addProductsLeftOver(double* byRe, double* byIm, bool fromZero, const double* const* col,
                         const double* u, std::uint32_t depth, const LeftOverRegisters& left) {
  using V = typename L::V;
  V a[R], b[R];
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < R; r++) {
    a[r] = fromZero ? L::zero() : L::loadPart(byRe + 2 * left.row[r], left.parts[r]);
    b[r] = fromZero ? L::zero() : L::loadPart(byIm + 2 * left.row[r], left.parts[r]);
  }
  for (std::uint32_t t = 0; t < depth; t++) {
    const V ur = L::broadcast(u[2 * t]), ui = L::broadcast(u[2 * t + 1]);
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < R; r++) {
      const V x = L::loadPart(col[t] + 2 * left.row[r], left.parts[r]);
      a[r] = a[r] + x * ur;
      b[r] = b[r] + x * ui;
    }
  }
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < R; r++) {
    L::storePart(byRe + 2 * left.row[r], a[r], left.parts[r]);
    L::storePart(byIm + 2 * left.row[r], b[r], left.parts[r]);
  }
}

// One update of addProducts over columns in the caches. It has few sums to
// keep apart, whose additions then wait on one another: it takes blocks of
// four registers first, so that eight sums are under way, and the rows
// before the first line and those the blocks leave at the end all in one
// sweep. AheadRows as in addProductsInBlocks.
template <typename L, std::uint32_t AheadRows>
void addProductsOfOneInCache(double* const* byRe, double* const* byIm, bool fromZero,
                             const double* const* col, const double* const* u,
                             std::uint32_t depth, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth;
  const std::uint32_t first = rowsBeforeLine<L>(col, depth, 0, n);
  std::uint32_t i =
      addProductsInBlocks<L, 1, 4, AheadRows>(byRe, byIm, fromZero, col, u, depth, first, n);
  LeftOverRegisters left;
  if (first > 0) left.add(0, 2 * first);
  for (; i + W / 2 <= n; i += W / 2) left.add(i, W);
  if (i < n) left.add(i, 2 * (n - i));
  const auto sweep = [&](auto registers) {
    addProductsLeftOver<L, decltype(registers)::value>(byRe[0], byIm[0], fromZero, col, u[0],
                                                       depth, left);
  };
  switch (left.count) {
    case 0: break;
    case 1: sweep(std::integral_constant<std::uint32_t, 1>()); break;
    case 2: sweep(std::integral_constant<std::uint32_t, 2>()); break;
    case 3: sweep(std::integral_constant<std::uint32_t, 3>()); break;
    case 4: sweep(std::integral_constant<std::uint32_t, 4>()); break;
    default: sweep(std::integral_constant<std::uint32_t, 5>()); break;
  }
}

// K updates of addProducts: blocks of the build's registers (one update:
// of four, then two and one), the rows before the first line and past the
// last whole register taking one register each, part filled. One update on
// columns in the caches takes addProductsOfOneInCache; on long columns,
// whose passes are 8 columns deep, the sweeps for the left-over rows cost
// little, and sharing one among them was 1-3 % slower at 1024 rows.
template <typename L, std::uint32_t K, bool Ahead>
void addProductsOf(double* const* byRe, double* const* byIm, bool fromZero,
                   const double* const* col, const double* const* u, std::uint32_t depth,
                   std::uint32_t n) {
  if constexpr (K == 1 && !Ahead) {
    addProductsOfOneInCache<L, 0>(byRe, byIm, fromZero, col, u, depth, n);
  } else {
    constexpr std::uint32_t NV = K == 1 ? 4 : L::kRowVectors;
    constexpr std::uint32_t AheadRows = Ahead ? kPrefetchAheadRows : 0;
    const std::uint32_t first = rowsBeforeLine<L>(col, depth, 0, n);
    addProductsPart<L, K>(byRe, byIm, fromZero, col, u, depth, 0, first);
    std::uint32_t i =
        addProductsInBlocks<L, K, NV, AheadRows>(byRe, byIm, fromZero, col, u, depth, first, n);
    if (NV > 2)
      i = addProductsInBlocks<L, K, 2, AheadRows>(byRe, byIm, fromZero, col, u, depth, i, n);
    if (NV > 1)
      i = addProductsInBlocks<L, K, 1, AheadRows>(byRe, byIm, fromZero, col, u, depth, i, n);
    addProductsPart<L, K>(byRe, byIm, fromZero, col, u, depth, i, n - i);
  }
}

// The updates kComplexBlock at a time, the last few together. The rows of
// the columns stay in the first-level cache from one block to the next.
template <typename L, bool Ahead>
void addProductsAll(double* const* byRe, double* const* byIm, std::uint32_t m, bool fromZero,
                    const double* const* col, const double* const* u, std::uint32_t depth,
                    std::uint32_t n) {
  for (std::uint32_t k0 = 0; k0 < m; k0 += kComplexBlock) {
    double* const* re = byRe + k0;
    double* const* im = byIm + k0;
    const double* const* uk = u + k0;
    switch (std::min(kComplexBlock, m - k0)) {
      case 1: addProductsOf<L, 1, Ahead>(re, im, fromZero, col, uk, depth, n); break;
      case 2: addProductsOf<L, 2, Ahead>(re, im, fromZero, col, uk, depth, n); break;
      case 3: addProductsOf<L, 3, Ahead>(re, im, fromZero, col, uk, depth, n); break;
      default: addProductsOf<L, 4, Ahead>(re, im, fromZero, col, uk, depth, n); break;
    }
  }
}

template <typename L>
void addProducts(double* const* byRe, double* const* byIm, std::uint32_t m, bool fromZero,
                 const double* const* col, const double* const* u, std::uint32_t depth,
                 std::uint32_t n) {
  if (n >= kPrefetchFromRows)
    addProductsAll<L, true>(byRe, byIm, m, fromZero, col, u, depth, n);
  else if (m == 1 && columnsShareCacheSets(col, depth))
    addProductsOfOneInCache<L, kSameSetsAheadRows>(byRe, byIm, fromZero, col, u, depth, n);
  else
    addProductsAll<L, false>(byRe, byIm, m, fromZero, col, u, depth, n);
}

template <typename L>
void subtractMultiple(double* yRe, double* yIm, double alphaRe, double alphaIm,
                      const double* chosenRe, const double* chosenIm, std::uint32_t count) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth;
  const V ar = L::broadcast(alphaRe), ai = L::broadcast(alphaIm);
  for (std::uint32_t i = 0; i < count; i += W) {
    const V cr = L::load(chosenRe + i), ci = L::load(chosenIm + i);
    L::store(yRe + i, L::load(yRe + i) - (ar * cr - ai * ci));
    L::store(yIm + i, L::load(yIm + i) - (ar * ci + ai * cr));
  }
}

// Q columns (1 .. L::kColumns) of addFactorProducts over rows from .. to-1;
// Ahead: with requestAhead.
template <typename L, std::uint32_t Q, bool Ahead>
void addFactorProductsOf(double* const* col, const double* const* gRe, const double* const* gIm,
                         const double* scales, std::uint32_t m, std::uint32_t from,
                         std::uint32_t to) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, RV = L::kRowVectors, MR = W * RV;
  std::uint32_t i = from;
  for (; i + MR <= to; i += MR) {
    V xr[Q][RV], xi[Q][RV];
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        L::split(col[r] + 2 * (i + v * W), xr[r][v], xi[r][v]);
        xr[r][v] = L::zero() + xr[r][v];
        xi[r][v] = L::zero() + xi[r][v];
      }
    if (Ahead)
#pragma GCC unroll 16
      for (std::uint32_t r = 0; r < Q; r++) requestAhead<MR>(col[r], i);
    for (std::uint32_t t = 0; t < m; t++) {
      V gr[RV], gi[RV];
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        gr[v] = L::load(gRe[t] + i + v * W);
        gi[v] = L::load(gIm[t] + i + v * W);
      }
#pragma GCC unroll 16
      for (std::uint32_t r = 0; r < Q; r++) {
        const double* s = scales + 2 * (std::size_t{m} * r + t);
        const V sr = L::broadcast(s[0]), si = L::broadcast(s[1]);
#pragma GCC unroll 4
        for (std::uint32_t v = 0; v < RV; v++) {
          xr[r][v] = xr[r][v] + (gr[v] * sr - gi[v] * si);
          xi[r][v] = xi[r][v] + (gr[v] * si + gi[v] * sr);
        }
      }
    }
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) L::join(col[r] + 2 * (i + v * W), xr[r][v], xi[r][v]);
  }
  for (; i < to; i++)
    for (std::uint32_t r = 0; r < Q; r++) {
      Complex x = cleared(at(col[r], i));
      for (std::uint32_t t = 0; t < m; t++)
        x = sum(x, product({gRe[t][i], gIm[t][i]}, at(scales + 2 * std::size_t{m} * r, t)));
      col[r][2 * i] = x.re;
      col[r][2 * i + 1] = x.im;
    }
}

// One pass of addFactorProducts, over rows p0 .. p1-1: the columns
// L::kColumns at a time.
template <typename L, bool Ahead>
void addFactorProductsOver(double* const* col, std::uint32_t q, const double* const* gRe,
                           const double* const* gIm, const double* scales, std::uint32_t m,
                           std::uint32_t p0, std::uint32_t p1) {
  constexpr std::uint32_t QC = L::kColumns;
  for (std::uint32_t r0 = 0; r0 < q; r0 += QC) {
    double* const* c = col + r0;
    const double* s = scales + 2 * std::size_t{m} * r0;
    switch (std::min(QC, q - r0)) {
      case 1: addFactorProductsOf<L, 1, Ahead>(c, gRe, gIm, s, m, p0, p1); break;
      case 2: addFactorProductsOf<L, 2, Ahead>(c, gRe, gIm, s, m, p0, p1); break;
      case 3: addFactorProductsOf<L, 3, Ahead>(c, gRe, gIm, s, m, p0, p1); break;
      default: addFactorProductsOf<L, QC, Ahead>(c, gRe, gIm, s, m, p0, p1); break;
    }
  }
}

// The rows in passes whose factor values (m values of every row) fill about
// 24 KiB, so that they stay in the first-level cache while every column
// takes them. Only a pass as long as kPrefetchFromRows requests rows ahead:
// in a shorter one the rows ahead belong to the next pass, reached only
// after every other column.
template <typename L>
void addFactorProducts(double* const* col, std::uint32_t q, const double* const* gRe,
                       const double* const* gIm, const double* scales, std::uint32_t m,
                       std::uint32_t from, std::uint32_t to) {
  constexpr std::uint32_t MR = L::kWidth * L::kRowVectors;
  const std::uint32_t pass = std::max(MR, 1536 / std::max(m, 1u) / kComplexPadRows * kComplexPadRows);
  for (std::uint32_t p0 = from; p0 < to; p0 += pass) {
    const std::uint32_t p1 = to - p0 > pass ? p0 + pass : to;
    if (p1 - p0 >= kPrefetchFromRows)
      addFactorProductsOver<L, true>(col, q, gRe, gIm, scales, m, p0, p1);
    else
      addFactorProductsOver<L, false>(col, q, gRe, gIm, scales, m, p0, p1);
  }
}

// The scales of Q columns as addOneFactorProducts takes them: (s.re, s.im)
// and (-s.im, s.re) in every pair of lanes, built once for all rows.
template <typename L, std::uint32_t Q>
struct ScalePairs {
  typename L::V sameOrder[Q], swapped[Q];

  explicit ScalePairs(const double* scales) {
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++) {
      sameOrder[r] = L::pairs(scales[2 * r], scales[2 * r + 1]);
      swapped[r] = L::pairs(-scales[2 * r + 1], scales[2 * r]);
    }
  }
};

// How addOneFactorProducts asks for the columns' lines ahead, if at all.
enum class FactorRequests { kNone, kSameSets, kFar };

// Q columns (1 .. L::kColumns) of addOneFactorProducts over the whole blocks
// of NV registers of rows from row `from` on; returns the row where the
// blocks end. Each register holds L::kWidth / 2 interleaved values, as do
// the pairs of g and of the scale.
template <typename L, std::uint32_t Q, std::uint32_t NV, FactorRequests Requests>
std::uint32_t addOneFactorProductsInBlocks(double* const* col, const double* gReRe,
                                           const double* gImIm, const ScalePairs<L, Q>& s,
                                           std::uint32_t from, std::uint32_t to) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, rows = NV * W / 2;
  // Copies in registers: the stores to the columns might otherwise be taken
  // to change them.
  V sameOrder[Q], swapped[Q];
#pragma GCC unroll 16
  for (std::uint32_t r = 0; r < Q; r++) {
    sameOrder[r] = s.sameOrder[r];
    swapped[r] = s.swapped[r];
  }
  std::uint32_t i = from;
  for (; i + rows <= to; i += rows) {
    V gr[NV], gi[NV];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < NV; v++) {
      gr[v] = L::load(gReRe + 2 * i + v * W);
      gi[v] = L::load(gImIm + 2 * i + v * W);
    }
    if constexpr (Requests == FactorRequests::kFar)
#pragma GCC unroll 16
      for (std::uint32_t r = 0; r < Q; r++) requestAhead<rows>(col[r], i);
    if constexpr (Requests == FactorRequests::kSameSets)
#pragma GCC unroll 16
      for (std::uint32_t r = 0; r < Q; r++)
        requestAhead<rows, kSameSetsFactorAheadRows, true>(col[r], i);
    // Every load of the block before any store: the columns stand a
    // multiple of 4 KiB apart at some orders, where a store and a later
    // load of another column would seem to overlap.
    V x[Q][NV];
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) x[r][v] = L::load(col[r] + 2 * i + v * W);
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++)
        x[r][v] = (L::zero() + x[r][v]) + (gr[v] * sameOrder[r] + gi[v] * swapped[r]);
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) L::store(col[r] + 2 * i + v * W, x[r][v]);
  }
  return i;
}

// Q columns of addOneFactorProducts over the `count` rows from row i on,
// fewer than one register holds, in one register part filled.
template <typename L, std::uint32_t Q>
void addOneFactorProductsPart(double* const* col, const double* gReRe, const double* gImIm,
                              const ScalePairs<L, Q>& s, std::uint32_t i, std::uint32_t count) {
  using V = typename L::V;
  if (count == 0) return;
  const std::uint32_t parts = 2 * count;
  const V gr = L::loadPart(gReRe + 2 * i, parts), gi = L::loadPart(gImIm + 2 * i, parts);
#pragma GCC unroll 16
  for (std::uint32_t r = 0; r < Q; r++) {
    const V x = L::loadPart(col[r] + 2 * i, parts);
    L::storePart(col[r] + 2 * i, (L::zero() + x) + (gr * s.sameOrder[r] + gi * s.swapped[r]), parts);
  }
}

// Q columns of addOneFactorProducts over rows from .. to-1: the rows
// before the columns' first line in one register part filled, then blocks
// of four registers, of one, and the last rows in one part filled.
template <typename L, std::uint32_t Q, FactorRequests Requests>
void addOneFactorProductsOf(double* const* col, const double* gReRe, const double* gImIm,
                            const double* scales, std::uint32_t from, std::uint32_t to) {
  const ScalePairs<L, Q> s(scales);
  const std::uint32_t first = from + rowsBeforeLine<L>(col, Q, from, to);
  addOneFactorProductsPart<L, Q>(col, gReRe, gImIm, s, from, first - from);
  std::uint32_t i =
      addOneFactorProductsInBlocks<L, Q, 4, Requests>(col, gReRe, gImIm, s, first, to);
  i = addOneFactorProductsInBlocks<L, Q, 1, Requests>(col, gReRe, gImIm, s, i, to);
  addOneFactorProductsPart<L, Q>(col, gReRe, gImIm, s, i, to - i);
}

// 1 .. L::kColumns columns of addOneFactorProducts, q of them.
template <typename L, FactorRequests Requests>
void addOneFactorProductsOfFew(double* const* col, std::uint32_t q, const double* gReRe,
                               const double* gImIm, const double* scales, std::uint32_t from,
                               std::uint32_t to) {
  switch (q) {
    case 1: addOneFactorProductsOf<L, 1, Requests>(col, gReRe, gImIm, scales, from, to); break;
    case 2: addOneFactorProductsOf<L, 2, Requests>(col, gReRe, gImIm, scales, from, to); break;
    case 3: addOneFactorProductsOf<L, 3, Requests>(col, gReRe, gImIm, scales, from, to); break;
    default:
      addOneFactorProductsOf<L, L::kColumns, Requests>(col, gReRe, gImIm, scales, from, to);
      break;
  }
}

// The rows in passes whose pairs of g fill 24 KiB, as in addFactorProducts;
// a pass as long as kPrefetchFromRows asks for the lines far ahead, and
// columns shorter than that on the same cache sets ask close ahead (the
// last, shorter pass of longer columns asks for nothing, as before).
template <typename L>
void addOneFactorProducts(double* const* col, std::uint32_t q, const double* gReRe,
                          const double* gImIm, const double* scales, std::uint32_t from,
                          std::uint32_t to) {
  constexpr std::uint32_t QC = L::kColumns, pass = 768;
  static_assert(pass % kComplexPadRows == 0, "passes start on whole blocks");
  const bool sameSets = to - from < kPrefetchFromRows && columnsShareCacheSets(col, q);
  for (std::uint32_t p0 = from; p0 < to; p0 += pass) {
    const std::uint32_t p1 = to - p0 > pass ? p0 + pass : to;
    for (std::uint32_t r0 = 0; r0 < q; r0 += QC) {
      double* const* c = col + r0;
      const double* s = scales + 2 * std::size_t{r0};
      const std::uint32_t few = std::min(QC, q - r0);
      if (p1 - p0 >= kPrefetchFromRows)
        addOneFactorProductsOfFew<L, FactorRequests::kFar>(c, few, gReRe, gImIm, s, p0, p1);
      else if (sameSets)
        addOneFactorProductsOfFew<L, FactorRequests::kSameSets>(c, few, gReRe, gImIm, s, p0, p1);
      else
        addOneFactorProductsOfFew<L, FactorRequests::kNone>(c, few, gReRe, gImIm, s, p0, p1);
    }
  }
}

template <typename L>
void followPivotRows(const double* const* col, std::uint32_t q, const std::uint32_t* pivotRows,
                     std::uint32_t rows, const std::uint32_t* pivotSlot, const double* const* gRe,
                     const double* const* gIm, std::uint32_t m, double* scales, double* values) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, G = kComplexColumnsTogether, NV = G / W;
  for (std::uint32_t slot = 0; slot < rows; slot++) {
    double* re = values + 2 * G * slot;
    double* im = re + G;
    for (std::uint32_t r = 0; r < G; r++) {  // lanes past q stay +0, and are never read
      const Complex x = r < q ? cleared(at(col[r], pivotRows[slot])) : Complex{0.0, 0.0};
      re[r] = x.re;
      im[r] = x.im;
    }
  }
  for (std::uint32_t t = 0; t < m; t++) {
    const std::uint32_t own = pivotSlot[t];
    const double* ownRe = values + 2 * G * own;
    V sr[NV], si[NV];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < NV; v++) {
      sr[v] = L::load(ownRe + v * W);
      si[v] = L::load(ownRe + G + v * W);
    }
    for (std::uint32_t r = 0; r < q; r++) {
      scales[2 * (std::size_t{m} * r + t)] = ownRe[r];
      scales[2 * (std::size_t{m} * r + t) + 1] = ownRe[G + r];
    }
    for (std::uint32_t slot = 0; slot < rows; slot++) {
      const std::uint32_t i = pivotRows[slot];
      const V gr = L::broadcast(gRe[t][i]), gi = L::broadcast(gIm[t][i]);
      double* re = values + 2 * G * slot;
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) {
        const V pr = gr * sr[v] - gi * si[v], pi = gr * si[v] + gi * sr[v];
        const V xr = slot == own ? L::zero() : L::load(re + v * W);
        const V xi = slot == own ? L::zero() : L::load(re + G + v * W);
        L::store(re + v * W, xr + pr);
        L::store(re + G + v * W, xi + pi);
      }
    }
  }
}

// With a = y.re, b = y.im, Smith's two branches lane by lane:
//   |d.im| <= |d.re|: (a + b*r, b - a*r) = y*(1, 1) + swapped(y)*(r, -r);
//   otherwise:        (a*r + b, b*r - a) = y*(r, r) + swapped(y)*(1, -1);
// a product by 1 or -1 is exact, and x + (-p) is x - p. The join likewise:
// (A.re - B.im, A.im + B.re) = A + swapped(B)*(-1, 1).
template <typename L>
void prepareOneFactor(const double* byRe, const double* byIm, std::uint32_t n, const Divisor& d,
                      double* gReRe, double* gImIm) {
  using V = typename L::V;
  constexpr std::uint32_t rows = L::kWidth / 2;
  const V flipFirst = L::pairs(-1.0, 1.0), den = L::broadcast(d.den);
  const V byY = d.realLarger ? L::broadcast(1.0) : L::broadcast(d.r);
  const V bySwapped = d.realLarger ? L::pairs(d.r, -d.r) : L::pairs(1.0, -1.0);
  const auto factor = [&](V sumByRe, V sumByIm) {
    const V y = sumByRe + L::swapPairs(sumByIm) * flipFirst;
    return L::zero() - (y * byY + L::swapPairs(y) * bySwapped) / den;
  };
  std::uint32_t i = 0;
  for (; i + rows <= n; i += rows) {
    const V g = factor(L::load(byRe + 2 * i), L::load(byIm + 2 * i));
    L::store(gReRe + 2 * i, L::realTwice(g));
    L::store(gImIm + 2 * i, L::imagTwice(g));
  }
  if (i == n) return;
  const std::uint32_t parts = 2 * (n - i);
  const V g = factor(L::loadPart(byRe + 2 * i, parts), L::loadPart(byIm + 2 * i, parts));
  L::storePart(gReRe + 2 * i, L::realTwice(g), parts);
  L::storePart(gImIm + 2 * i, L::imagTwice(g), parts);
}

template <typename L>
constexpr ComplexSteps stepsFor() {
  static_assert(L::kColumns == 4, "addFactorProducts dispatches 1 .. 4 columns");
  static_assert(kComplexColumnsTogether % L::kWidth == 0, "whole registers of columns");
  static_assert(L::kWidth * L::kRowVectors <= kComplexPadRows &&
                    kComplexPadRows % (L::kWidth * L::kRowVectors) == 0,
                "whole blocks of rows fill the padding");
  return ComplexSteps{addProducts<L>,       subtractMultiple<L>,     followPivotRows<L>,
                      addFactorProducts<L>, addOneFactorProducts<L>, prepareOneFactor<L>};
}

}  // namespace sm_kernel::complex_loops
