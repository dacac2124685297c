// The loops of VectorSteps, written once over a lane type L that holds
// L::kWidth doubles. Included only by the files that build the loops for one
// instruction set each; each instantiates them with a lane type of its
// own, so no instantiation is shared between the builds. For the same reason
// the loops call compiler builtins rather than inline library functions such
// as std::fabs: a copy of one of those compiled for AVX could be the one the
// linker keeps for the baseline build too.
//
// L provides V, kWidth, load, store, broadcast, zero, add, sub, mul, and for the
// magnitudes bitAnd, allOnes, withinMask, allSet, magnitude and sumOf; for the
// factor's column div, max, equalMask, rowNumbers and largestOf. Every lane operation is the IEEE operation
// on each element on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Factor.hpp"
#include "TinyOrderLoops.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel::loops {

// Rows i .. i + R*kWidth - 1 of addProducts: the R x K sums stay in
// registers while the inner index runs, so each output is loaded and stored
// once and each a[t] row segment is loaded once for all K outputs. With
// K <= 6 and R <= 2 that is at most 12 sums, 2 row segments and a scale: 15
// of the 16 vector registers (measuring, K = 1 and R = 4: 13).
// With Measure, it also adds the magnitude of every a[t] segment it reads
// to magnitudes[0 .. R-1].
template <class L, std::uint32_t K, std::uint32_t R, bool Measure = false>
[[gnu::always_inline]] inline void addProductsRows(double* const* out, const double* const* in, const double* const* a,
                            const double* const* b, std::uint32_t depth, std::uint32_t i,
                            typename L::V* magnitudes = nullptr) {
  constexpr std::uint32_t W = L::kWidth;
  typename L::V sum[K][R];
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++)
      sum[r][v] = in ? L::add(L::zero(), L::load(in[r] + i + v * W)) : L::zero();
#pragma GCC unroll 2  // two steps a turn: less loop bookkeeping between the arithmetic
  for (std::uint32_t t = 0; t < depth; t++) {
    typename L::V column[R];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) {
      column[v] = L::load(a[t] + i + v * W);
      if constexpr (Measure) magnitudes[v] = L::add(magnitudes[v], L::magnitude(column[v]));
    }
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < K; r++) {
      const typename L::V scale = L::broadcast(b[r][t]);
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < R; v++) sum[r][v] = L::add(sum[r][v], L::mul(column[v], scale));
    }
  }
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) L::store(out[r] + i + v * W, sum[r][v]);
}

// Eight register rows a turn for one output (then four once); for more
// outputs two with four-wide registers, four (then two once) where a
// register holds eight doubles, and there are thirty-two of them: each
// output's sums wait on the addition before them, and with one output only
// rows side by side keep the adders busy. Eight sums, a scale and a product
// or two fit in the registers; each row segment is read into the
// multiplication itself. With AVX-512, four rows for six outputs (24 sums)
// took 10-15% off stage 1 with sixteen updates against two
// (MaponiA3/n:512/m:16 .. MaponiA3/n:2048/m:16).
template <class L>
inline constexpr std::uint32_t kSumRows = L::kWidth >= 8 ? 4 : 2;

template <class L, std::uint32_t K>
void addProducts(double* const* out, const double* const* in, const double* const* a,
                 const double* const* b, std::uint32_t depth, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, R = K == 1 ? 8 : kSumRows<L>;
  std::uint32_t i = 0;
  for (; i + R * W <= n; i += R * W) addProductsRows<L, K, R>(out, in, a, b, depth, i);
  if constexpr (K == 1)
    if (i + 4 * W <= n) addProductsRows<L, K, 4>(out, in, a, b, depth, i), i += 4 * W;
  if constexpr (R == 4)
    if (i + 2 * W <= n) addProductsRows<L, K, 2>(out, in, a, b, depth, i), i += 2 * W;
  for (; i + W <= n; i += W) addProductsRows<L, K, 1>(out, in, a, b, depth, i);
  for (; i < n; i++) {
    for (std::uint32_t r = 0; r < K; r++) {
      double sum = in ? 0.0 + in[r][i] : 0.0;
      for (std::uint32_t t = 0; t < depth; t++) sum = sum + a[t][i] * b[r][t];
      out[r][i] = sum;
    }
  }
}

// Four register rows a turn for one output, two for two: enough sums side
// by side that the additions of one do not wait on the one before.
template <class L, std::uint32_t K>
double addProductsMeasuring(double* const* out, const double* const* in, const double* const* a,
                            const double* const* b, std::uint32_t depth, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, R = K == 1 ? 4 : 2;
  typename L::V magnitudes[R];
#pragma GCC unroll 8
  for (std::uint32_t v = 0; v < R; v++) magnitudes[v] = L::zero();
  std::uint32_t i = 0;
  for (; i + R * W <= n; i += R * W)
    addProductsRows<L, K, R, true>(out, in, a, b, depth, i, magnitudes);
  for (; i + W <= n; i += W) addProductsRows<L, K, 1, true>(out, in, a, b, depth, i, magnitudes);
  typename L::V total = magnitudes[0];
#pragma GCC unroll 8
  for (std::uint32_t v = 1; v < R; v++) total = L::add(total, magnitudes[v]);
  double measured = L::sumOf(total);
  for (; i < n; i++) {
    for (std::uint32_t t = 0; t < depth; t++) measured = measured + __builtin_fabs(a[t][i]);
    for (std::uint32_t r = 0; r < K; r++) {
      double sum = in ? 0.0 + in[r][i] : 0.0;
      for (std::uint32_t t = 0; t < depth; t++) sum = sum + a[t][i] * b[r][t];
      out[r][i] = sum;
    }
  }
  return measured;
}

// Rows i .. i + R*kWidth - 1 of addProductsMeasuringEach: addProductsRows
// from +0.0, and the magnitudes of each a[t] segment, summed across the
// registers, added to that row's lanes (set on the first rows).
template <class L, std::uint32_t K, std::uint32_t R>
[[gnu::always_inline]] inline void measuringEachRows(double* const* out, const double* const* a,
                                                     const double* const* b, std::uint32_t depth,
                                                     std::uint32_t i, double* lanes, bool first) {
  constexpr std::uint32_t W = L::kWidth;
  typename L::V sum[K][R];
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) sum[r][v] = L::zero();
  for (std::uint32_t t = 0; t < depth; t++) {
    typename L::V column[R];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) column[v] = L::load(a[t] + i + v * W);
    typename L::V measured = L::magnitude(column[0]);
#pragma GCC unroll 8
    for (std::uint32_t v = 1; v < R; v++) measured = L::add(measured, L::magnitude(column[v]));
    double* const lane = lanes + t * W;
    L::store(lane, first ? measured : L::add(L::load(lane), measured));
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < K; r++) {
      const typename L::V scale = L::broadcast(b[r][t]);
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < R; v++) sum[r][v] = L::add(sum[r][v], L::mul(column[v], scale));
    }
  }
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) L::store(out[r] + i + v * W, sum[r][v]);
}

// The whole of a small S^-1 in one product that also measures its columns,
// so that they are read once where a measure after the product read them
// again. The lanes of each column's sums stay in scratch between the rows.
template <class L, std::uint32_t K>
void addProductsMeasuringEach(double* const* out, const double* const* a, const double* const* b,
                              std::uint32_t depth, std::uint32_t n, double* lanes,
                              double* magnitude) {
  constexpr std::uint32_t W = L::kWidth, R = kSumRows<L>;
  static_assert(W <= kMaxLanes, "room for a register's lanes");
  std::uint32_t i = 0;
  bool first = true;
  for (; i + R * W <= n; i += R * W, first = false)
    measuringEachRows<L, K, R>(out, a, b, depth, i, lanes, first);
  for (; i + W <= n; i += W, first = false) measuringEachRows<L, K, 1>(out, a, b, depth, i, lanes, first);
  for (std::uint32_t t = 0; t < depth; t++) magnitude[t] = first ? 0.0 : L::sumOf(L::load(lanes + t * W));
  for (; i < n; i++) {
    for (std::uint32_t t = 0; t < depth; t++) magnitude[t] = magnitude[t] + __builtin_fabs(a[t][i]);
    for (std::uint32_t r = 0; r < K; r++) {
      double sum = 0.0;
      for (std::uint32_t t = 0; t < depth; t++) sum = sum + a[t][i] * b[r][t];
      out[r][i] = sum;
    }
  }
}

// multiplyColumns: the columns that one pass takes, their scales held in
// registers beside the sums. At n = 512 (each column one page) the same
// passes through addProducts, which reloads the column addresses and the
// scales at every step, took 11-31% longer than dgemv in three runs, these
// 5-6%. More columns a pass are read side by side in more streams than the
// first-level cache keeps apart (12 and 16 took 1.7 and 2.2 times as long).
inline constexpr std::uint32_t kColumnsPerPass = 8;

// How far ahead of its rows a pass asks for each column's lines, in
// doubles, from kLookAheadFromBytes of columns on. From memory the
// processor's own prefetching keeps too few lines of eight streams in
// flight where a register holds four doubles: asking 1 KiB ahead took
// about a tenth off y = S^-1 u with AVX at n = 2048 (32 MiB; three runs of
// bench/single_update_stages), where AVX-512, with half the loads a line,
// had been 10-20% ahead of AVX; 2 to 16 KiB ahead took longer. At n = 1024
// (8 MiB) it made no difference, and at 256 and 512 the hints cost about a
// tenth.
inline constexpr std::uint32_t kPassLookAhead = 128;

// The address `offset` doubles from p, for a prefetch hint: formed as an
// integer, since it may fall outside the matrix, where pointer arithmetic
// is not allowed (a prefetch of any address is harmless).
[[gnu::always_inline]] inline const void* hintAddress(const double* p, std::ptrdiff_t offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) +
                                       static_cast<std::uintptr_t>(offset) * sizeof(double));
}

// Rows i .. i + R*kWidth - 1 of one pass over kColumnsPerPass columns, on
// from the sums in y (from +0.0 on the first pass); with LookAhead, it also
// asks for the lines kPassLookAhead rows further on in each column (only a
// hint: past a column's end they are the next column's first).
template <class L, std::uint32_t R, bool LookAhead = false>
[[gnu::always_inline]] inline void multiplyPassRows(const double* const* a,
                                                    const typename L::V* scale, double* y,
                                                    bool first, std::uint32_t i) {
  constexpr std::uint32_t W = L::kWidth, kLines = (R * W + 7) / 8;
  typename L::V sum[R];
#pragma GCC unroll 8
  for (std::uint32_t v = 0; v < R; v++) sum[v] = first ? L::zero() : L::load(y + i + v * W);
#pragma GCC unroll 8
  for (std::uint32_t t = 0; t < kColumnsPerPass; t++) {
    if constexpr (LookAhead)
#pragma GCC unroll 8
      for (std::uint32_t l = 0; l < kLines; l++)
        __builtin_prefetch(hintAddress(a[t], std::ptrdiff_t{i} + kPassLookAhead + l * 8));
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++)
      sum[v] = L::add(sum[v], L::mul(L::load(a[t] + i + v * W), scale[t]));
  }
#pragma GCC unroll 8
  for (std::uint32_t v = 0; v < R; v++) L::store(y + i + v * W, sum[v]);
}

// A sum carried over from a pass before is read as it is, not as 0.0 + sum
// as addProducts reads its start: a sum that began at +0.0 is never -0.0
// under rounding to nearest, and 0.0 + x is x for every other x, NaNs too.
template <class L>
void multiplyColumns(const double* columns, std::size_t ld, std::uint32_t count, const double* x,
                     double* y, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, R = 4;
  const bool fromMemory = std::size_t{count} * n * sizeof(double) >= kLookAheadFromBytes;
  std::uint32_t j0 = 0;
  for (; j0 + kColumnsPerPass <= count; j0 += kColumnsPerPass) {
    const double* a[kColumnsPerPass];
    typename L::V scale[kColumnsPerPass];
#pragma GCC unroll 8
    for (std::uint32_t t = 0; t < kColumnsPerPass; t++) {
      a[t] = columns + (j0 + t) * ld;
      scale[t] = L::broadcast(x[j0 + t]);
    }
    const bool first = j0 == 0;
    std::uint32_t i = 0;
    if (fromMemory)
      for (; i + R * W <= n; i += R * W) multiplyPassRows<L, R, true>(a, scale, y, first, i);
    for (; i + R * W <= n; i += R * W) multiplyPassRows<L, R>(a, scale, y, first, i);
    for (; i + W <= n; i += W) multiplyPassRows<L, 1>(a, scale, y, first, i);
    for (; i < n; i++) {
      double sum = first ? 0.0 : y[i];
      for (std::uint32_t t = 0; t < kColumnsPerPass; t++) sum = sum + a[t][i] * x[j0 + t];
      y[i] = sum;
    }
  }
  // The last columns, fewer than a pass (or none at all: y is then +0.0).
  const double* a[kColumnsPerPass];
  for (std::uint32_t t = 0; j0 + t < count; t++) a[t] = columns + (j0 + t) * ld;
  double* const out[1] = {y};
  const double* const in[1] = {y};
  const double* const scales[1] = {x + j0};
  if (j0 < count || count == 0)
    addProducts<L, 1>(out, j0 == 0 ? nullptr : in, a, scales, count - j0, n);
}

// addPackedProducts: P registers a row set (two, or one where a register
// holds a whole micro-panel row), from G micro-panels side by side. With
// four-wide registers one panel's two row sets give K <= 6 outputs 12 sums,
// 2 panel segments and a scale: 15 of the 16 registers. Where one register
// holds a whole panel row, one panel would leave K sums in flight, too few
// to keep both adders busy while each addition waits on the one before, and
// each step would load a scale for every single multiplication; four panels
// hold 4K sums (24 at K = 6), four panel segments and a scale in 32
// registers, each panel read in a stream of its own. Against one panel at a
// time that took 5-20% off whole calls of 16 and 64 updates at n = 256 to
// 1024 (three interleaved runs; at 2048, where memory bounds them, no
// change); six panels for K <= 4 took no less.
template <class L>
inline constexpr std::uint32_t kPanelRegisters = kMicroRows / L::kWidth >= 2 ? 2 : 1;
template <class L>
inline constexpr std::uint32_t kPanelsTogether = kMicroRows / L::kWidth >= 2 ? 1 : 4;

// Rows h .. h + P*W - 1 of each of the G panels at panel[0 .. G-1], the
// panels' first rows row[0 .. G-1] of the outputs.
template <class L, std::uint32_t K, std::uint32_t G>
[[gnu::always_inline]] inline void addPackedRows(double* const* out, const double* const* in,
                                                 const double* const* panel,
                                                 const std::uint32_t* row,
                                                 const double* const* b, std::uint32_t depth,
                                                 std::uint32_t h) {
  constexpr std::uint32_t W = L::kWidth, P = kPanelRegisters<L>;
  typename L::V sum[K][G][P];
  const double* scale[K];
  const double* next[G];
#pragma GCC unroll 4
  for (std::uint32_t g = 0; g < G; g++) next[g] = panel[g] + h;
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++) {
    scale[r] = b[r];
#pragma GCC unroll 4
    for (std::uint32_t g = 0; g < G; g++)
#pragma GCC unroll 2
      for (std::uint32_t v = 0; v < P; v++)
        sum[r][g][v] = in ? L::add(L::zero(), L::load(in[r] + row[g] + h + v * W)) : L::zero();
  }
  for (std::uint32_t t = 0; t < depth; t++) {
    typename L::V rows[G][P];
#pragma GCC unroll 4
    for (std::uint32_t g = 0; g < G; g++) {
#pragma GCC unroll 2
      for (std::uint32_t v = 0; v < P; v++) rows[g][v] = L::load(next[g] + v * W);
      next[g] += kMicroRows;
    }
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < K; r++) {
      const typename L::V x = L::broadcast(scale[r][t]);
#pragma GCC unroll 4
      for (std::uint32_t g = 0; g < G; g++)
#pragma GCC unroll 2
        for (std::uint32_t v = 0; v < P; v++)
          sum[r][g][v] = L::add(sum[r][g][v], L::mul(rows[g][v], x));
    }
  }
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 4
    for (std::uint32_t g = 0; g < G; g++)
#pragma GCC unroll 2
      for (std::uint32_t v = 0; v < P; v++) L::store(out[r] + row[g] + h + v * W, sum[r][g][v]);
}

// Panels p .. p+G-1, every row set of them.
template <class L, std::uint32_t K, std::uint32_t G>
[[gnu::always_inline]] inline void addPackedPanels(double* const* out, const double* const* in,
                                                   const double* packed, std::size_t panelStride,
                                                   const double* const* b, std::uint32_t depth,
                                                   std::uint32_t p) {
  constexpr std::uint32_t kRowSet = kPanelRegisters<L> * L::kWidth;
  static_assert(kMicroRows % kRowSet == 0, "whole register sets per micro-panel");
  const double* panel[G];
  std::uint32_t row[G];
#pragma GCC unroll 4
  for (std::uint32_t g = 0; g < G; g++) {
    panel[g] = packed + (p + g) * panelStride;
    row[g] = (p + g) * kMicroRows;
  }
  for (std::uint32_t h = 0; h < kMicroRows; h += kRowSet)
    addPackedRows<L, K, G>(out, in, panel, row, b, depth, h);
}

// The panels past the last whole group of G, fewer than G of them, as one
// group of their own.
template <class L, std::uint32_t K, std::uint32_t G>
[[gnu::always_inline]] inline void addPackedRemainder(double* const* out, const double* const* in,
                                                      const double* packed, std::size_t panelStride,
                                                      const double* const* b, std::uint32_t depth,
                                                      std::uint32_t p, std::uint32_t left) {
  if constexpr (G > 1) {
    if (left == G - 1) return addPackedPanels<L, K, G - 1>(out, in, packed, panelStride, b, depth, p);
    addPackedRemainder<L, K, G - 1>(out, in, packed, panelStride, b, depth, p, left);
  }
}

template <class L, std::uint32_t K>
void addPackedProducts(double* const* out, const double* const* in, const double* packed,
                       std::size_t panelStride, const double* const* b, std::uint32_t depth,
                       std::uint32_t panels) {
  constexpr std::uint32_t G = kPanelsTogether<L>;
  std::uint32_t p = 0;
  for (; p + G <= panels; p += G) addPackedPanels<L, K, G>(out, in, packed, panelStride, b, depth, p);
  if (p < panels) addPackedRemainder<L, K, G>(out, in, packed, panelStride, b, depth, p, panels - p);
}

// packColumn: whole micro-panel rows by registers, then the last partial
// one element by element, its rows past `rows` filled with +0.0. A column
// of a block is a few kilobytes, too short for the processor's prefetching
// to take up before it ends, so the lines of the next one are asked for
// ahead (the packing stood about a fifth of stage 1 waiting on memory).
template <class L>
double packColumn(const double* column, std::uint32_t rows, double* to, std::size_t panelStride,
                  const double* next) {
  constexpr std::uint32_t W = L::kWidth;
  static_assert(kMicroRows == 8, "one line of the next column a micro-panel row");
  typename L::V sum[2] = {L::zero(), L::zero()};
  std::uint32_t i = 0;
  for (; i + kMicroRows <= rows; i += kMicroRows, to += panelStride) {
    __builtin_prefetch(next + i);
#pragma GCC unroll 4
    for (std::uint32_t v = 0; v < kMicroRows / W; v++) {
      const typename L::V x = L::load(column + i + v * W);
      L::store(to + v * W, x);
      sum[v % 2] = L::add(sum[v % 2], L::magnitude(x));
    }
  }
  double total = L::sumOf(L::add(sum[0], sum[1]));
  if (i < rows) {
    for (std::uint32_t r = 0; r < kMicroRows; r++) {
      to[r] = i + r < rows ? column[i + r] : 0.0;
      if (i + r < rows) total = total + __builtin_fabs(column[i + r]);
    }
  }
  return total;
}

// One column after the other in a single stream with f, which stays in the
// first-level cache. The columns, and the rows of each, run from the last to
// the first: the addresses fall in one stream from the end of the matrix to
// its start, which the processor's prefetching follows from one column into
// the next, and what the single update's product read last, still in the
// second-level cache, comes first. With the rows upwards (the columns still
// from the last) it took 7-9% longer at n = 256 to 1024; asking ahead for
// the next column's lines, as that order needed, cost as much again in this
// one. Two lines a turn took up to 3% less time than one (four, as first tried,
// took far longer without the hints below).
//
// From memory (columns of kLookAheadFromBytes or more) the turns take four
// lines and ask for each line kFactorLookAhead rows below, 8 KiB on, with
// the intent to write it (only a hint: below a column's first row they are
// the next column's last): at n = 2048 with AVX that took 25-28% off the
// pass, to a fifth less than dger's, and with AVX-512 about 40% (three
// interleaved runs each); 4 KiB ahead took 10% off, 2 KiB 3%, 1 KiB added
// time, 16 KiB no more than 8. Two lines a turn with the same hints took
// 2-6% longer than four. At n = 1024 (8 MiB, from the third-level cache)
// every distance added 3-15%.
inline constexpr std::uint32_t kFactorLookAhead = 1024;

// Rows low .. low + T - 1 of column x: each value loaded before any is
// stored.
template <class L, std::uint32_t T, bool LookAhead>
[[gnu::always_inline]] inline void factorTurn(double* x, const double* f, typename L::V scale,
                                              std::uint32_t low) {
  constexpr std::uint32_t W = L::kWidth;
  if constexpr (LookAhead)
#pragma GCC unroll 8
    for (std::uint32_t l = 0; l < T / 8; l++)
      __builtin_prefetch(hintAddress(x, std::ptrdiff_t{low} - kFactorLookAhead + l * 8), 1);
  typename L::V sum[T / W];
#pragma GCC unroll 8
  for (std::uint32_t v = 0; v < T / W; v++)
    sum[v] = L::add(L::add(L::zero(), L::load(x + low + v * W)),
                    L::mul(L::load(f + low + v * W), scale));
#pragma GCC unroll 8
  for (std::uint32_t v = 0; v < T / W; v++) L::store(x + low + v * W, sum[v]);
}

template <class L>
void applyColumnFactor(double* columns, std::size_t ld, std::uint32_t count, const double* f,
                       std::uint32_t c, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, kTurn = 16, kFarTurn = 32;
  const bool fromMemory = std::size_t{count} * n * sizeof(double) >= kLookAheadFromBytes;
  for (std::uint32_t j = count; j-- > 0;) {
    double* const x = columns + j * ld;
    const double s = x[c];
    const typename L::V scale = L::broadcast(s);
    std::uint32_t i = n;
    if (fromMemory)
      for (; i >= kFarTurn; i -= kFarTurn) factorTurn<L, kFarTurn, true>(x, f, scale, i - kFarTurn);
    for (; i >= kTurn; i -= kTurn) factorTurn<L, kTurn, false>(x, f, scale, i - kTurn);
    // What is left below a turn, a register at a time: at the small orders
    // that is the whole column (n = 8 is one register of AVX-512).
    for (; i >= W; i -= W)
      L::store(x + i - W, L::add(L::add(L::zero(), L::load(x + i - W)),
                                 L::mul(L::load(f + i - W), scale)));
    while (i-- > 0) x[i] = (0.0 + x[i]) + f[i] * s;
    x[c] = 0.0 + f[c] * s;
  }
}

// Two factors in one stream over each column, which halves the loads and
// stores of the columns and the loop's bookkeeping against two calls of
// applyColumnFactor, with the same bits: every row goes through both steps
// of (0.0 + x[i]) + f[i] * s as those do. The second factor's s, row d as
// the first factor leaves it, is worked out on its own before the stream,
// and rows c and d, which the stream takes as ordinary rows, are set after
// it: c as the first factor sets it, carried through the second; d as the
// second sets it (so where d is c it wins).
template <class L>
void applyTwoColumnFactors(double* columns, std::size_t ld, std::uint32_t count,
                           const Factor* pair, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, kLine = 8;
  const double* const f = pair[0].values;
  const double* const h = pair[1].values;
  const std::uint32_t c = pair[0].column, d = pair[1].column;
  for (std::uint32_t j = count; j-- > 0;) {
    double* const x = columns + j * ld;
    const double* const next = j > 0 ? x - ld : x;
    const double s = x[c];
    const double firstAtC = 0.0 + f[c] * s;
    const double t = d == c ? firstAtC : (0.0 + x[d]) + f[d] * s;
    const typename L::V scaleF = L::broadcast(s), scaleH = L::broadcast(t);
    std::uint32_t i = 0;
    for (; i + kLine <= n; i += kLine) {
      __builtin_prefetch(next + i);
      typename L::V sum[kLine / W];
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < kLine / W; v++) {
        const typename L::V once = L::add(L::add(L::zero(), L::load(x + i + v * W)),
                                          L::mul(L::load(f + i + v * W), scaleF));
        sum[v] = L::add(L::add(L::zero(), once), L::mul(L::load(h + i + v * W), scaleH));
      }
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < kLine / W; v++) L::store(x + i + v * W, sum[v]);
    }
    for (; i < n; i++) x[i] = (0.0 + ((0.0 + x[i]) + f[i] * s)) + h[i] * t;
    x[c] = (0.0 + firstAtC) + h[c] * t;
    x[d] = 0.0 + h[d] * t;
  }
}

// Four columns side by side, through every factor while they are in the
// first-level cache; the factors' values stay there too. Each factor's
// step reads row c_t as the step before left it, and waits for it: four
// columns give the processor four such chains to overlap.
template <class L, std::uint32_t K, bool Clear>
[[gnu::always_inline]] inline void factorStep(double* const* x, const double* f, std::uint32_t c,
                                              std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth;
  double s[K];
  typename L::V scale[K];
#pragma GCC unroll 4
  for (std::uint32_t r = 0; r < K; r++) {
    s[r] = x[r][c];
    scale[r] = L::broadcast(s[r]);
  }
  std::uint32_t i = 0;
  for (; i + W <= n; i += W) {
    const typename L::V g = L::load(f + i);
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < K; r++) {
      const typename L::V old = Clear ? L::add(L::zero(), L::load(x[r] + i)) : L::load(x[r] + i);
      L::store(x[r] + i, L::add(old, L::mul(g, scale[r])));
    }
  }
  for (; i < n; i++)
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < K; r++) x[r][i] = (Clear ? 0.0 + x[r][i] : x[r][i]) + f[i] * s[r];
#pragma GCC unroll 4
  for (std::uint32_t r = 0; r < K; r++) x[r][c] = 0.0 + f[c] * s[r];
}

template <class L, std::uint32_t K>
[[gnu::always_inline]] inline void factorsOnColumns(double* const* x, const Factor* factors,
                                                    std::uint32_t m, std::uint32_t n) {
  factorStep<L, K, true>(x, factors[0].values, factors[0].column, n);
  for (std::uint32_t t = 1; t < m; t++)
    factorStep<L, K, false>(x, factors[t].values, factors[t].column, n);
}

template <class L>
void applyFactorsToColumns(double* columns, std::size_t ld, std::uint32_t count,
                           const Factor* factors, std::uint32_t m, std::uint32_t n) {
  if (m == 0) return;
  std::uint32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    double* const x[4] = {columns + j * ld, columns + (j + 1) * ld, columns + (j + 2) * ld,
                          columns + (j + 3) * ld};
    factorsOnColumns<L, 4>(x, factors, m, n);
  }
  for (; j < count; j++) {
    double* const x[1] = {columns + j * ld};
    factorsOnColumns<L, 1>(x, factors, m, n);
  }
}

// v[i] <- v[i] - scale * x[i] for i < n, two registers a turn, then one,
// then element by element.
template <class L>
[[gnu::always_inline]] inline void subtractMultiple(double* v, double scale, const double* x,
                                                    std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth;
  const typename L::V a = L::broadcast(scale);
  std::uint32_t i = 0;
  for (; i + 2 * W <= n; i += 2 * W) {
    const typename L::V low = L::sub(L::load(v + i), L::mul(a, L::load(x + i)));
    const typename L::V high = L::sub(L::load(v + i + W), L::mul(a, L::load(x + i + W)));
    L::store(v + i, low);
    L::store(v + i + W, high);
  }
  // A register left below two, as at n = 8 with eight to a register.
  if (i + W <= n) {
    L::store(v + i, L::sub(L::load(v + i), L::mul(a, L::load(x + i))));
    i += W;
  }
  for (; i < n; i++) v[i] = v[i] - scale * x[i];
}

// One vector after the other, its address and scale held in registers: a
// loop over the vectors inside the loop over the rows reloads both after
// every store (which might have changed them) and runs several times slower.
template <class L>
void subtractMultiples(double* const* y, const double* alpha, std::uint32_t count,
                       const double* x, std::uint32_t n) {
  for (std::uint32_t r = 0; r < count; r++) subtractMultiple<L>(y[r], alpha[r], x, n);
}

// The carry of a pivot step, each vector's multiple divided out as it is
// reached: at the small orders a step's bookkeeping (the multiples gathered,
// divided and read back in calls of their own) took longer than its
// arithmetic.
template <class L>
void carryMultiples(double* const* y, std::uint32_t count, std::uint32_t component, double beta,
                    const double* x, std::uint32_t n) {
  for (std::uint32_t r = 0; r < count; r++) subtractMultiple<L>(y[r], y[r][component] / beta, x, n);
}

// Rows i .. i + R*kWidth - 1 of subtractProducts, its R x K differences in
// registers while t runs, as in addProductsRows; the product as
// subtractMultiples forms it, the multiple first.
template <class L, std::uint32_t K, std::uint32_t R>
[[gnu::always_inline]] inline void subtractProductsRows(double* const* y, const double* const* x,
                                                        const double* const* alpha,
                                                        std::uint32_t depth, std::uint32_t i) {
  constexpr std::uint32_t W = L::kWidth;
  typename L::V difference[K][R];
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) difference[r][v] = L::load(y[r] + i + v * W);
  for (std::uint32_t t = 0; t < depth; t++) {
    typename L::V row[R];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) row[v] = L::load(x[t] + i + v * W);
#pragma GCC unroll 8
    for (std::uint32_t r = 0; r < K; r++) {
      const typename L::V multiple = L::broadcast(alpha[r][t]);
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < R; v++)
        difference[r][v] = L::sub(difference[r][v], L::mul(multiple, row[v]));
    }
  }
#pragma GCC unroll 8
  for (std::uint32_t r = 0; r < K; r++)
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < R; v++) L::store(y[r] + i + v * W, difference[r][v]);
}

// Four register rows a turn for one vector, two for more, as addProducts.
template <class L, std::uint32_t K>
void subtractProducts(double* const* y, const double* const* x, const double* const* alpha,
                      std::uint32_t depth, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth, R = K == 1 ? 4 : 2;
  std::uint32_t i = 0;
  for (; i + R * W <= n; i += R * W) subtractProductsRows<L, K, R>(y, x, alpha, depth, i);
  for (; i + W <= n; i += W) subtractProductsRows<L, K, 1>(y, x, alpha, depth, i);
  for (; i < n; i++) {
    for (std::uint32_t r = 0; r < K; r++) {
      double difference = y[r][i];
      for (std::uint32_t t = 0; t < depth; t++) difference = difference - alpha[r][t] * x[t][i];
      y[r][i] = difference;
    }
  }
}

template <class L>
bool allWithin(const double* x, std::uint32_t n, double bound) {
  const typename L::V limit = L::broadcast(bound);
  typename L::V within = L::allOnes();
  std::uint32_t i = 0;
  for (; i + L::kWidth <= n; i += L::kWidth)
    within = L::bitAnd(within, L::withinMask(L::load(x + i), limit));
  bool all = L::allSet(within);
  for (; i < n; i++) all = all && __builtin_fabs(x[i]) <= bound;
  return all;
}

// Four sums side by side, so that the additions do not wait on one another.
template <class L>
double magnitudeSum(const double* x, std::uint32_t n) {
  constexpr std::uint32_t W = L::kWidth;
  typename L::V sum[4] = {L::zero(), L::zero(), L::zero(), L::zero()};
  std::uint32_t i = 0;
  for (; i + 4 * W <= n; i += 4 * W)
#pragma GCC unroll 4
    for (std::uint32_t v = 0; v < 4; v++) sum[v] = L::add(sum[v], L::magnitude(L::load(x + i + v * W)));
  for (; i + W <= n; i += W) sum[0] = L::add(sum[0], L::magnitude(L::load(x + i)));
  double total = L::sumOf(L::add(L::add(sum[0], sum[1]), L::add(sum[2], sum[3])));
  for (; i < n; i++) total = total + __builtin_fabs(x[i]);
  return total;
}

// divideFactorColumn: a whole register of rows a division (the divider
// takes a register of four as long as one of two). The indicator of row c
// comes from comparing each lane's row number with c, so that every row is
// the one expression, and the largest magnitude is taken of the final
// values; with no NaN among them the order of the comparisons is of no
// account.
template <class L>
double divideFactorColumn(double* v, std::uint32_t n, std::uint32_t c, double beta) {
  constexpr std::uint32_t W = L::kWidth;
  const typename L::V one = L::broadcast(1.0), b = L::broadcast(beta);
  const typename L::V column = L::broadcast(static_cast<double>(c)), step = L::broadcast(W);
  typename L::V row = L::rowNumbers(), largest = L::zero();
  std::uint32_t i = 0;
  for (; i + W <= n; i += W, row = L::add(row, step)) {
    const typename L::V indicator = L::bitAnd(L::equalMask(row, column), one);
    const typename L::V g = L::sub(indicator, L::div(L::mul(one, L::load(v + i)), b));
    L::store(v + i, g);
    largest = L::max(largest, L::magnitude(g));
  }
  double most = L::largestOf(largest);
  for (; i < n; i++) {
    v[i] = (i == c ? 1.0 : 0.0) - (1.0 * v[i]) / beta;
    const double magnitude = __builtin_fabs(v[i]);
    most = magnitude > most ? magnitude : most;
  }
  return most;
}

// A register of quotients a division: with many updates, one division after
// the other took a quarter of stage 2's steps.
template <class L>
void divideEach(double* x, std::uint32_t n, double divisor) {
  constexpr std::uint32_t W = L::kWidth;
  const typename L::V d = L::broadcast(divisor);
  std::uint32_t i = 0;
  for (; i + W <= n; i += W) L::store(x + i, L::div(L::load(x + i), d));
  for (; i < n; i++) x[i] = x[i] / divisor;
}

static_assert(kMaxBlock == 6, "stepsFor lists one addProducts for each block width");

template <class L>
constexpr VectorSteps stepsFor() {
  return VectorSteps{
      {addProducts<L, 1>, addProducts<L, 2>, addProducts<L, 3>, addProducts<L, 4>,
       addProducts<L, 5>, addProducts<L, 6>},
      {addProductsMeasuring<L, 1>, addProductsMeasuring<L, 2>},
      {addProductsMeasuringEach<L, 1>, addProductsMeasuringEach<L, 2>,
       addProductsMeasuringEach<L, 3>, addProductsMeasuringEach<L, 4>,
       addProductsMeasuringEach<L, 5>, addProductsMeasuringEach<L, 6>},
      {addPackedProducts<L, 1>, addPackedProducts<L, 2>, addPackedProducts<L, 3>,
       addPackedProducts<L, 4>, addPackedProducts<L, 5>, addPackedProducts<L, 6>},
      packColumn<L>,
      multiplyColumns<L>,
      applyColumnFactor<L>,
      applyTwoColumnFactors<L>,
      applyFactorsToColumns<L>,
      subtractMultiples<L>,
      carryMultiples<L>,
      {subtractProducts<L, 1>, subtractProducts<L, 2>, subtractProducts<L, 3>,
       subtractProducts<L, 4>, subtractProducts<L, 5>, subtractProducts<L, 6>},
      allWithin<L>, magnitudeSum<L>, divideFactorColumn<L>, divideEach<L>,
      {tinyOrderPass<L>(1), tinyOrderPass<L>(2), tinyOrderPass<L>(3), tinyOrderPass<L>(4),
       tinyOrderPass<L>(5), tinyOrderPass<L>(6), tinyOrderPass<L>(7), tinyOrderPass<L>(8),
       tinyOrderPass<L>(9), tinyOrderPass<L>(10), tinyOrderPass<L>(11), tinyOrderPass<L>(12),
       tinyOrderPass<L>(13), tinyOrderPass<L>(14), tinyOrderPass<L>(15), tinyOrderPass<L>(16)}};
}

}  // namespace sm_kernel::loops
