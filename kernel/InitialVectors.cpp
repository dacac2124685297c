#include "InitialVectors.hpp"

#include <algorithm>
#include <cmath>

namespace sm_kernel {
namespace {

// With up to kMaxBlock updates every element of S^-1 is used once, and the
// columns are read straight from the caller's storage, kStreamDepth at a
// time, which the processor's prefetching follows. With more, each block of
// kBlockRows x kPanelDepth is copied into scratch, where its columns do not
// compete for the same cache sets (at the caller's stride, often a power of
// two, they would), and multiplied kPanelRows rows at a time: 16 KiB, which
// stays in the first-level cache while every block of updates is multiplied
// by it. Either way each column is measured once it is in cache.
constexpr std::uint32_t kStreamDepth = 8;
constexpr std::uint32_t kPanelRows = 64;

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

// The larger magnitude, or a NaN if either is one.
double largerMagnitude(double a, double b) { return std::isnan(a) || a > b ? a : b; }

// Streams the columns of S^-1 through the multiplication, kStreamDepth at a
// time, then measures them.
void multiplyStreaming(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                       std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                       const UpdateVectors& y, double* columnLargest, const VectorSteps& steps) {
  const double* columns[kStreamDepth];
  for (std::uint32_t j0 = 0; j0 < n; j0 += kStreamDepth) {
    const std::uint32_t depth = std::min(kStreamDepth, n - j0);
    for (std::uint32_t t = 0; t < depth; t++) columns[t] = Slater_inv + (j0 + t) * Slater_inv_ld;
    multiplyPanel(Panel{columns, 0, j0, n, depth}, m, Updates, Updates_ld, y, steps);
    for (std::uint32_t t = 0; t < depth; t++)
      columnLargest[j0 + t] = steps.largestMagnitude(columns[t], n);
  }
}

// Copies each block into panelCopy, measures its columns, and multiplies it
// kPanelRows rows at a time.
void multiplyPacked(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                    std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                    const UpdateVectors& y, double* panelCopy, double* columnLargest,
                    const VectorSteps& steps) {
  const std::uint32_t stride = panelStride(n);
  const double* columns[kPanelDepth];
  for (std::uint32_t i0 = 0; i0 < n; i0 += kBlockRows) {
    const std::uint32_t rows = std::min(kBlockRows, n - i0);
    for (std::uint32_t j0 = 0; j0 < n; j0 += kPanelDepth) {
      const std::uint32_t depth = std::min(kPanelDepth, n - j0);
      for (std::uint32_t t = 0; t < depth; t++) {
        const double* from = Slater_inv + (j0 + t) * Slater_inv_ld + i0;
        double* to = panelCopy + t * stride;
        std::copy(from, from + rows, to);
        const double largest = steps.largestMagnitude(to, rows);
        columnLargest[j0 + t] = i0 == 0 ? largest : largerMagnitude(columnLargest[j0 + t], largest);
      }
      for (std::uint32_t i1 = 0; i1 < rows; i1 += kPanelRows) {
        for (std::uint32_t t = 0; t < depth; t++) columns[t] = panelCopy + t * stride + i1;
        const Panel panel{columns, i0 + i1, j0, std::min(kPanelRows, rows - i1), depth};
        multiplyPanel(panel, m, Updates, Updates_ld, y, steps);
      }
    }
  }
}

}  // namespace

// Exact because every y_{0,k}[i] still receives its terms one at a time in
// ascending j, each product rounded before it is added: for each block of
// rows the panels come in ascending j0, and addProducts adds a panel's
// columns in their order.
void computeInitialVectors(const double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                           std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                           const UpdateVectors& y, double* panelCopy, double* columnLargest,
                           const VectorSteps& steps) {
  if (m <= kMaxBlock) {
    multiplyStreaming(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y, columnLargest,
                      steps);
  } else {
    multiplyPacked(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y, panelCopy,
                   columnLargest, steps);
  }
}

}  // namespace sm_kernel
