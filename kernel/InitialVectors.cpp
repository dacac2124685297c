#include "InitialVectors.hpp"

#include <algorithm>

namespace sm_kernel {
namespace {

// With up to kMaxBlock updates every element of S^-1 is used once, and the
// columns are read straight from the caller's storage, kStreamDepth at a
// time, which the processor's prefetching follows. With more, each panel of
// kPanelRows x kPanelDepth is copied into scratch first (16 KiB, where its
// columns do not compete for the same cache sets as they do at a stride of
// a power of two) and stays in the first-level cache while every block of
// updates is multiplied by it.
constexpr std::uint32_t kStreamDepth = 8;

struct Panel {
  const double* const* columns;  // rows i0 .. i0+rows-1 of columns j0 .. j0+depth-1
  std::uint32_t i0, j0, rows, depth;
};

// Adds the panel's terms into rows i0 .. of every y vector, kMaxBlock
// vectors at a time. The first panel of a row block starts each sum at +0.0;
// later ones carry on from the sum so far, which addProducts reads as
// 0.0 + sum, that is the sum itself, since a sum that started at +0.0 is
// never -0.0 under rounding to nearest.
void multiplyPanel(const Panel& panel, std::uint32_t n, std::uint32_t m, const double* Updates,
                   const UpdateVectors& y, const VectorSteps& steps) {
  double* out[kMaxBlock];
  const double* sumSoFar[kMaxBlock];
  const double* u[kMaxBlock];
  for (std::uint32_t k0 = 0; k0 < m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m - k0);
    for (std::uint32_t r = 0; r < q; r++) {
      out[r] = y.of(k0 + r + 1) + panel.i0;
      sumSoFar[r] = out[r];
      u[r] = Updates + (k0 + r) * n + panel.j0;
    }
    steps.addProducts[q - 1](out, panel.j0 == 0 ? nullptr : sumSoFar, panel.columns, u, 1,
                             panel.depth, panel.rows);
  }
}

}  // namespace

// Exact because every y_{0,k}[i] still receives its terms one at a time in
// ascending j, each product rounded before it is added: for each row block
// the panels come in ascending j0, and addProducts adds a panel's columns in
// their order.
void computeInitialVectors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const double* Updates, const UpdateVectors& y, double* panelCopy,
                           const VectorSteps& steps) {
  const double* columns[std::max(kStreamDepth, kPanelDepth)];
  if (m <= kMaxBlock) {
    for (std::uint32_t j0 = 0; j0 < n; j0 += kStreamDepth) {
      const std::uint32_t depth = std::min(kStreamDepth, n - j0);
      for (std::uint32_t t = 0; t < depth; t++) columns[t] = Slater_inv + (j0 + t) * n;
      multiplyPanel(Panel{columns, 0, j0, n, depth}, n, m, Updates, y, steps);
    }
    return;
  }
  for (std::uint32_t i0 = 0; i0 < n; i0 += kPanelRows) {
    const std::uint32_t rows = std::min(kPanelRows, n - i0);
    for (std::uint32_t j0 = 0; j0 < n; j0 += kPanelDepth) {
      const std::uint32_t depth = std::min(kPanelDepth, n - j0);
      for (std::uint32_t t = 0; t < depth; t++) {
        const double* from = Slater_inv + (j0 + t) * n + i0;
        double* to = panelCopy + t * vectorStride(kPanelRows);
        std::copy(from, from + rows, to);
        columns[t] = to;
      }
      multiplyPanel(Panel{columns, i0, j0, rows, depth}, n, m, Updates, y, steps);
    }
  }
}

}  // namespace sm_kernel
