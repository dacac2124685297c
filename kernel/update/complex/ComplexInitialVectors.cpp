// Stage 1 of the complex update: y_k = S^-1 u_k.
#include <algorithm>
#include <cstdint>

#include "ComplexStages.hpp"

namespace sm_kernel {
namespace {

// The columns of S^-1 are read where they stand, this many at a time, a few
// streams that the processor's prefetching follows; all updates take each
// block of rows of them while it is in the first-level cache. One update
// does little work on each value read. Where S^-1 is in the second-level
// cache or just past it (columns of up to 256 rows, 1 MiB), it goes fastest
// on 64 columns a pass, which spare the sums most of their round trips
// between passes (measured, 8 to 256 columns, at 64 and 256 rows: 8 took
// 1.1-1.2x the time of 64); from memory, on 8, fewer streams than the
// prefetching falls behind on (measured, 8 to 64, at 1024 rows).
// Columns on the same sets of the first-level cache (columnsShareCacheSets,
// as at n = 256 with ld = n) take 8 a pass too, with their lines asked for
// ahead (addProducts): 64 such columns evict one another's lines before
// they are read. At n = 256 that took the whole call to 0.92-0.93x its
// time; at 128 to 248 and at 264 rows, whose columns spread over the sets,
// it was as fast or slower.
constexpr std::uint32_t kStreamDepth = 32;
constexpr std::uint32_t kStreamDepthOfOneInCache = 64;
constexpr std::uint32_t kStreamDepthOfOne = 8;
constexpr std::uint32_t kColumnsInCache = 256;

std::uint32_t streamDepth(std::uint32_t n, std::uint32_t m, std::size_t ld) {
  if (m > 1) return kStreamDepth;
  const bool sameSets = columnsShareCacheSets(2 * sizeof(double) * ld);
  return n <= kColumnsInCache && !sameSets ? kStreamDepthOfOneInCache : kStreamDepthOfOne;
}

// y = joinedSums of the two interleaved sums, into planar re and im. The
// planar loops of stage 2 run over whole blocks of rows: the padding rows
// are +0.
void joinSums(const double* byRe, const double* byIm, std::uint32_t n, double* re, double* im) {
  for (std::uint32_t i = 0; i < n; i++) {
    const Complex y = joinedSums({byRe[2 * i], byRe[2 * i + 1]}, {byIm[2 * i], byIm[2 * i + 1]});
    re[i] = y.re;
    im[i] = y.im;
  }
  const std::uint32_t padded = complexPaddedRows(n);
  std::fill(re + n, re + padded, 0.0);
  std::fill(im + n, im + padded, 0.0);
}

}  // namespace

// Exact because each of the two sums of every y_k[i] receives its terms one
// at a time in ascending j: the blocks of columns come in ascending order,
// the first starting each sum at +0 + 0i and the later ones carrying on
// from it.
void sumComplexInitialVectors(const ComplexCall& call, const ComplexScratch& scratch,
                              const ComplexSteps& steps) {
  const std::uint32_t n = call.n, m = call.m;
  // Each sum stands within its cache lines as the first column of S^-1
  // does, so that the loops, which start their registers on the columns'
  // lines, find the sums' registers on lines of their own too.
  const std::size_t apart = complexSumsApart(n);
  const std::size_t place = reinterpret_cast<std::uintptr_t>(call.Slater_inv) % 64 / sizeof(double);
  for (std::uint32_t k = 0; k < m; k++) {
    scratch.sumsByRe[k] = scratch.sums + 2 * k * apart + place;
    scratch.sumsByIm[k] = scratch.sumsByRe[k] + apart;
  }
  const double* columns[std::max(kStreamDepth, kStreamDepthOfOneInCache)];
  const std::uint32_t streams = streamDepth(n, m, call.Slater_inv_ld);
  for (std::uint32_t j0 = 0; j0 < n; j0 += streams) {
    const std::uint32_t depth = std::min(streams, n - j0);
    for (std::uint32_t t = 0; t < depth; t++)
      columns[t] = call.Slater_inv + 2 * (j0 + t) * call.Slater_inv_ld;
    for (std::uint32_t k = 0; k < m; k++) scratch.u[k] = call.Updates + 2 * (k * call.Updates_ld + j0);
    steps.addProducts(scratch.sumsByRe, scratch.sumsByIm, m, j0 == 0, columns, scratch.u, depth, n);
  }
}

// The sums are joined once all columns are in.
void computeComplexInitialVectors(const ComplexCall& call, const ComplexScratch& scratch,
                                  const ComplexSteps& steps) {
  sumComplexInitialVectors(call, scratch, steps);
  const std::uint32_t n = call.n, m = call.m;
  for (std::uint32_t k = 1; k <= m; k++)
    joinSums(scratch.sumsByRe[k - 1], scratch.sumsByIm[k - 1], n, scratch.y.re(k), scratch.y.im(k));
}

}  // namespace sm_kernel
