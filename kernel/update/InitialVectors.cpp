// Stage 1 of the update kernel: the products y_{0,k} = S^-1 u_k, over the
// whole of a small S^-1 at once, streamed for few updates, from packed
// panels of S^-1 for more.
#include "InitialVectors.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "RouteTally.hpp"

namespace sm_kernel {
namespace {

// Streamed (up to kStreamedMostUpdates updates, RoutePlan.hpp), the columns
// are read straight from the caller's storage, kStreamDepth at a time, which
// the processor's prefetching follows, each block of kMaxBlock updates over
// them while they are in the second-level cache, and measured (the sum of
// their magnitudes) once they are in cache. Taking a chunk of rows at a time
// through every block of updates took no less (chunks of 128 and 256 rows,
// 16 and 32 columns, with and without asking ahead for the next chunk).
// Packed (more updates), each block of kBlockRows x kPanelDepth is packed
// into scratch and measured on the way: micro-panels of kMicroRows
// rows, each read in one stream, 16 KiB that stay in the first-level cache
// while every block of updates is multiplied by it, the updates' kPanelDepth
// components beside them in the second-level cache. On a processor with
// AVX-512 and 1 MiB of second-level cache a core, blocks of 1024 rows took
// no less time, blocks of 64 columns 20-50% more, and multiplying the block
// where it stands, without packing, up to 40% more with 64 updates; asking
// for the lines four columns ahead of the packing instead of one gained
// nothing either (MaponiA3/n:1024/m:16, MaponiA3/n:1024/m:64 and
// MaponiA3/n:2048/m:64 time it).
constexpr std::uint32_t kStreamDepth = 8;
constexpr std::uint32_t kSubBlockRows = 64;

struct Panel {
  const double* const* columns;  // rows i0 .. i0+rows-1 of columns j0 .. j0+depth-1
  std::uint32_t i0, j0, rows, depth;
};

// Adds the panel's terms into rows i0 .. of every y vector, kMaxBlock
// vectors at a time. The first panel of a row starts each sum at +0.0;
// later ones carry on from the sum so far, which addProducts reads as
// 0.0 + sum, that is the sum itself, since a sum that started at +0.0 is
// never -0.0 under rounding to nearest.
void multiplyPanel(const Panel& panel, std::uint32_t m, const double* Updates,
                   std::size_t Updates_ld, const UpdateVectors& y, const VectorSteps& steps) {
  double* out[kMaxBlock];
  const double* sumSoFar[kMaxBlock];
  const double* u[kMaxBlock];
  for (std::uint32_t k0 = 0; k0 < m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m - k0);
    for (std::uint32_t r = 0; r < q; r++) {
      out[r] = y.of(k0 + r + 1) + panel.i0;
      sumSoFar[r] = out[r];
      u[r] = Updates + (k0 + r) * Updates_ld + panel.j0;
    }
    steps.addProducts[q - 1](out, panel.j0 == 0 ? nullptr : sumSoFar, panel.columns, u,
                             panel.depth, panel.rows);
  }
}

// Streams the columns of S^-1 through the multiplication, kStreamDepth at a
// time, measured by the product itself where `measure` says so (m <=
// kMeasuredInProductMostUpdates), else after it.
void multiplyStreaming(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                       std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                       const UpdateVectors& y, double* columnBound, bool measure,
                       const VectorSteps& steps) {
  const double* columns[kStreamDepth];
  for (std::uint32_t j0 = 0; j0 < n; j0 += kStreamDepth) {
    const std::uint32_t depth = std::min(kStreamDepth, n - j0);
    for (std::uint32_t t = 0; t < depth; t++) columns[t] = Slater_inv + (j0 + t) * Slater_inv_ld;
    if (measure) {
      // The product measures the panel as it reads it, one bound for its
      // columns.
      double* out[kMeasuredInProductMostUpdates];
      const double* u[kMeasuredInProductMostUpdates];
      for (std::uint32_t r = 0; r < m; r++) {
        out[r] = y.of(r + 1);
        u[r] = Updates + r * Updates_ld + j0;
      }
      const double bound = steps.addProductsMeasuring[m - 1](out, j0 == 0 ? nullptr : out,
                                                            columns, u, depth, n);
      for (std::uint32_t t = 0; t < depth; t++) columnBound[j0 + t] = bound;
      continue;
    }
    multiplyPanel(Panel{columns, 0, j0, n, depth}, m, Updates, Updates_ld, y, steps);
    for (std::uint32_t t = 0; t < depth; t++)
      columnBound[j0 + t] = steps.magnitudeSum(columns[t], n);
  }
}

// Packs rows i0 .. i0+rows-1 of columns j0 .. j0+depth-1 into micro-panels
// and adds the magnitudes of each column to its bound.
void packBlock(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t i0,
               std::uint32_t rows, std::uint32_t j0, std::uint32_t depth, double* panelCopy,
               double* columnBound, const VectorSteps& steps) {
  const std::size_t panelStride = std::size_t{kMicroRows} * depth;
  for (std::uint32_t t = 0; t < depth; t++) {
    const double* from = Slater_inv + (j0 + t) * Slater_inv_ld + i0;
    const double* next = t + 1 < depth ? from + Slater_inv_ld : from;
    const double sum = steps.packColumn(from, rows, panelCopy + t * kMicroRows, panelStride, next);
    columnBound[j0 + t] = i0 == 0 ? sum : columnBound[j0 + t] + sum;
  }
}

// Packs each block, then multiplies it by kMaxBlock updates at a time, each
// block of updates over every micro-panel in turn: their kPanelDepth
// components stay in the first-level cache while the packed block streams
// from the second. A partial last micro-panel is filled up with +0.0, and
// its sums past n land in the room that every y vector has up to a whole
// micro-panel. The first panel of a row starts each sum at +0.0; later
// ones carry on from the sum so far, which addPackedProducts reads as
// 0.0 + sum, that is the sum itself. The blocks of rows come outermost: the
// sums of one block of rows (a quarter of a MiB at 64 updates) then stay in
// the second-level cache through every block of columns, where with the
// columns outermost all m * n sums went through the caches once for every
// block of columns; each row still takes its panels in ascending j0. That
// took about 4% off whole calls of 64 updates at n = 1024 and 2048
// (MaponiA3/n:1024/m:64, MaponiA3/n:2048/m:64, three interleaved runs).
void multiplyPacked(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                    std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                    const UpdateVectors& y, double* panelCopy, double* columnBound,
                    const VectorSteps& steps) {
  double* out[kMaxBlock];
  const double* u[kMaxBlock];
  for (std::uint32_t i0 = 0; i0 < n; i0 += kBlockRows) {
    const std::uint32_t rows = std::min(kBlockRows, n - i0);
    for (std::uint32_t j0 = 0; j0 < n; j0 += kPanelDepth) {
      const std::uint32_t depth = std::min(kPanelDepth, n - j0);
      packBlock(Slater_inv, Slater_inv_ld, i0, rows, j0, depth, panelCopy, columnBound, steps);
      for (std::uint32_t i1 = 0; i1 < rows; i1 += kSubBlockRows) {
        const std::uint32_t panels = (std::min(kSubBlockRows, rows - i1) + kMicroRows - 1) / kMicroRows;
        for (std::uint32_t k0 = 0; k0 < m; k0 += kMaxBlock) {
          const std::uint32_t q = std::min(kMaxBlock, m - k0);
          for (std::uint32_t r = 0; r < q; r++) {
            u[r] = Updates + (k0 + r) * Updates_ld + j0;
            out[r] = y.of(k0 + r + 1) + i0 + i1;
          }
          steps.addPackedProducts[q - 1](out, j0 == 0 ? nullptr : out,
                                         panelCopy + std::size_t{i1} * depth,
                                         std::size_t{kMicroRows} * depth, u, depth, panels);
        }
      }
    }
  }
}

}  // namespace

double multiplyWholeInverse(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                            std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                            const UpdateVectors& y, bool measure, const VectorSteps& steps) {
  assert(n <= kWholeOneBlockLargestOrder);
  assert(!measure || m <= kMeasuredInProductMostUpdates);
  const double* columns[kWholeOneBlockLargestOrder];
  for (std::uint32_t j = 0; j < n; j++) columns[j] = Slater_inv + j * Slater_inv_ld;
  double* out[kMaxBlock];
  const double* u[kMaxBlock];
  double measured = 0.0;
  for (std::uint32_t k0 = 0; k0 < m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m - k0);
    for (std::uint32_t r = 0; r < q; r++) {
      out[r] = y.of(k0 + r + 1);
      u[r] = Updates + (k0 + r) * Updates_ld;
    }
    if (measure)
      measured = steps.addProductsMeasuring[q - 1](out, nullptr, columns, u, n, n);
    else
      steps.addProducts[q - 1](out, nullptr, columns, u, n, n);
  }
  return measured;
}

namespace {

// multiplyWholeInverse, the first block of updates measuring every column
// as it reads it: at n = 256 with four updates, measuring after the
// product read S^-1 a second time, from the second-level cache, about a
// seventh of the call.
void multiplyWholeMeasuring(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                            std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                            const UpdateVectors& y, double* lanes, double* columnBound,
                            const VectorSteps& steps) {
  assert(n <= kWholeOneBlockLargestOrder);
  const double* columns[kWholeOneBlockLargestOrder];
  for (std::uint32_t j = 0; j < n; j++) columns[j] = Slater_inv + j * Slater_inv_ld;
  double* out[kMaxBlock];
  const double* u[kMaxBlock];
  for (std::uint32_t k0 = 0; k0 < m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m - k0);
    for (std::uint32_t r = 0; r < q; r++) {
      out[r] = y.of(k0 + r + 1);
      u[r] = Updates + (k0 + r) * Updates_ld;
    }
    if (k0 == 0)
      steps.addProductsMeasuringEach[q - 1](out, columns, u, n, n, lanes, columnBound);
    else
      steps.addProducts[q - 1](out, nullptr, columns, u, n, n);
  }
}

}  // namespace

// Exact because every y_{0,k}[i] still receives its terms one at a time in
// ascending j, each product rounded before it is added: for each row the
// panels come in ascending j0, and a panel's columns are added in their
// order.
void computeInitialVectors(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                           std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                           const UpdateVectors& y, double* panelCopy, double* columnBound,
                           double* lanes, const RoutePlan& plan, const VectorSteps& steps) {
  switch (plan.initialVectors) {
    case InitialVectorsWay::Whole:
      noteRoute(Route::VectorsWhole);
      multiplyWholeMeasuring(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y, lanes,
                             columnBound, steps);
      return;
    case InitialVectorsWay::Streamed:
      noteRoute(Route::VectorsStreamed);
      multiplyStreaming(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y, columnBound,
                        plan.measuredInProduct, steps);
      return;
    case InitialVectorsWay::Packed:
      noteRoute(Route::VectorsPacked);
      multiplyPacked(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y, panelCopy,
                     columnBound, steps);
      return;
  }
}

}  // namespace sm_kernel
