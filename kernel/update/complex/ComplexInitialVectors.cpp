// Stage 1 of the complex update: y_k = S^-1 u_k.
#include <algorithm>

#include "ComplexStages.hpp"

namespace sm_kernel {
namespace {

// The columns of S^-1 are read where they stand, this many at a time, a few
// streams that the processor's prefetching follows; all updates take each
// block of rows of them while it is in the first-level cache.
constexpr std::uint32_t kStreamDepth = 32;

}  // namespace

// Exact because every y_k[i] receives its terms one at a time in ascending
// j: the blocks of columns come in ascending order, the first starting each
// sum at +0 + 0i and the later ones carrying on from it.
void computeComplexInitialVectors(const ComplexCall& call, const ComplexScratch& scratch,
                                  const ComplexSteps& steps) {
  const std::uint32_t n = call.n, m = call.m;
  for (std::uint32_t k = 0; k < m; k++) {
    scratch.outRe[k] = scratch.y.re(k + 1);
    scratch.outIm[k] = scratch.y.im(k + 1);
  }
  const double* columns[kStreamDepth];
  for (std::uint32_t j0 = 0; j0 < n; j0 += kStreamDepth) {
    const std::uint32_t depth = std::min(kStreamDepth, n - j0);
    for (std::uint32_t t = 0; t < depth; t++)
      columns[t] = call.Slater_inv + 2 * (j0 + t) * call.Slater_inv_ld;
    for (std::uint32_t k = 0; k < m; k++) scratch.u[k] = call.Updates + 2 * (k * call.Updates_ld + j0);
    steps.addProducts(scratch.outRe, scratch.outIm, m, j0 == 0, columns, scratch.u, depth, n);
  }
  // The planar loops of stage 2 run over whole blocks of rows.
  const std::uint32_t padded = complexPaddedRows(n);
  for (std::uint32_t k = 1; k <= m; k++) {
    std::fill(scratch.y.re(k) + n, scratch.y.re(k) + padded, 0.0);
    std::fill(scratch.y.im(k) + n, scratch.y.im(k) + padded, 0.0);
  }
}

}  // namespace sm_kernel
