// Stage 3 of the complex update: the factors F = I - v e_c^T / d applied to
// each column of S^-1, in the order the updates were chosen.
//
// Why the blocked product gives the stated bits. For a column x, a row i
// that no factor is on ends as
//   (...((0 + x[i]) + g_1[i] * s_1) ...) + g_m[i] * s_m,
// s_t being x[c_t] just before factor t: one ordered product over the
// factors, which addFactorProducts forms for several columns and blocks of
// rows at a time once the s_t are known. The rows that factors are on (at
// most m distinct ones) are followed alone first, through every factor in
// turn, which gives the s_t and their own final values; the blocked product
// runs over them too, and they are written over after it. One factor alone
// takes addOneFactorProducts, the same operations on its parts given twice
// over, which the interleaved columns take without regrouping; its one row
// is followed here, in two operations a column.
#include <algorithm>

#include "ComplexStages.hpp"

namespace sm_kernel {
namespace {

// The distinct columns of the factors, in the order they first come, and
// for each factor the place of its own among them; returns their count.
std::uint32_t gatherPivotRows(std::uint32_t m, const ComplexScratch& scratch) {
  std::uint32_t count = 0;
  for (std::uint32_t t = 0; t < m; t++) {
    const std::uint32_t c = scratch.factors[t].column;
    std::uint32_t slot = 0;
    while (slot < count && scratch.pivotRows[slot] != c) slot++;
    if (slot == count) scratch.pivotRows[count++] = c;
    scratch.pivotSlot[t] = slot;
  }
  return count;
}

// v <- 0 - v / d in place, part by part. Each branch of Smith's quotient
// has a loop of its own, which the compiler takes several rows at a time.
void negatedQuotients(double* re, double* im, std::uint32_t n, Divisor d) {
  if (d.realLarger)
    for (std::uint32_t i = 0; i < n; i++) {
      const double a = re[i], b = im[i];
      re[i] = 0.0 - (a + b * d.r) / d.den;
      im[i] = 0.0 - (b - a * d.r) / d.den;
    }
  else
    for (std::uint32_t i = 0; i < n; i++) {
      const double a = re[i], b = im[i];
      re[i] = 0.0 - (a * d.r + b) / d.den;
      im[i] = 0.0 - (b * d.r - a) / d.den;
    }
}

}  // namespace

void prepareComplexFactors(const ComplexCall& call, const ComplexScratch& scratch) {
  const std::uint32_t n = call.n;
  for (std::uint32_t l = 0; l < call.m; l++) {
    const std::uint32_t k = scratch.p[l + 1];
    const std::uint32_t c = call.Updates_index[k - 1] - 1;
    const Complex beta = complexDenominatorOf(k, call.Updates_index, scratch.y);
    const Divisor divisor = divisorOf(beta);
    double* re = scratch.y.re(k);
    double* im = scratch.y.im(k);
    // g = e_c - v / d: 0 - q on every row but c, 1 - q.re there.
    const double ownRe = quotient({re[c], im[c]}, divisor).re;
    negatedQuotients(re, im, n, divisor);
    re[c] = 1.0 - ownRe;
    scratch.factors[l] = ComplexFactor{c, beta};
    scratch.gRe[l] = re;
    scratch.gIm[l] = im;
  }
}

// The join, the quotients and the pairs in one pass over the sums; then
// row c, where g is 1 - q.re, as in prepareComplexFactors.
void prepareOneComplexFactor(const ComplexCall& call, const ComplexScratch& scratch,
                             const ComplexSteps& steps, Complex d) {
  const std::uint32_t c = call.Updates_index[0] - 1;
  const Divisor divisor = divisorOf(d);
  double* gReRe = placedAsColumns(scratch.gReRe, call.Slater_inv);
  double* gImIm = placedAsColumns(scratch.gImIm, call.Slater_inv);
  steps.prepareOneFactor(scratch.sumsByRe[0], scratch.sumsByIm[0], call.n, divisor, gReRe, gImIm);
  const double* byRe = scratch.sumsByRe[0] + 2 * c;
  const double* byIm = scratch.sumsByIm[0] + 2 * c;
  const Complex own = joinedSums({byRe[0], byRe[1]}, {byIm[0], byIm[1]});
  gReRe[2 * c] = gReRe[2 * c + 1] = 1.0 - quotient(own, divisor).re;
  scratch.factors[0] = ComplexFactor{c, d};
}

namespace {

// The columns j0 .. j0+q-1 of Slater_inv, into scratch.columns.
void pointAtColumns(const ComplexCall& call, const ComplexScratch& scratch, std::uint32_t j0,
                    std::uint32_t q) {
  for (std::uint32_t r = 0; r < q; r++)
    scratch.columns[r] = call.Slater_inv + 2 * (j0 + r) * call.Slater_inv_ld;
}

// The groups of columns, kComplexColumnsTogether at a time, from the last
// to the first: stage 1 read S^-1 from the first column to the last, so the
// last ones may still be in the caches. Each column's result depends on no
// other's.
template <typename EachGroup>
void forGroupsFromTheLast(std::uint32_t n, EachGroup eachGroup) {
  const std::uint32_t groups = (n + kComplexColumnsTogether - 1) / kComplexColumnsTogether;
  for (std::uint32_t group = groups; group-- > 0;) {
    const std::uint32_t j0 = group * kComplexColumnsTogether;
    eachGroup(j0, std::min(kComplexColumnsTogether, n - j0));
  }
}

// One factor: its own row c alone needs no following through other
// factors. Each column's scale is s = 0 + x[c] and its row c ends as
// (0 + 0i) + g[c] * s, the values followPivotRows would give.
void applyOneFactor(const ComplexCall& call, const ComplexScratch& scratch,
                    const ComplexSteps& steps) {
  const std::uint32_t n = call.n, c = scratch.factors[0].column;
  const double* gReRe = placedAsColumns(scratch.gReRe, call.Slater_inv);
  const double* gImIm = placedAsColumns(scratch.gImIm, call.Slater_inv);
  const Complex gc{gReRe[2 * c], gImIm[2 * c]};
  forGroupsFromTheLast(n, [&](std::uint32_t j0, std::uint32_t q) {
    pointAtColumns(call, scratch, j0, q);
    Complex own[kComplexColumnsTogether];
    for (std::uint32_t r = 0; r < q; r++) {
      const Complex s = cleared({scratch.columns[r][2 * c], scratch.columns[r][2 * c + 1]});
      scratch.scales[2 * r] = s.re;
      scratch.scales[2 * r + 1] = s.im;
      own[r] = sum({0.0, 0.0}, product(gc, s));
    }
    steps.addOneFactorProducts(scratch.columns, q, gReRe, gImIm, scratch.scales, 0, n);
    for (std::uint32_t r = 0; r < q; r++) {
      scratch.columns[r][2 * c] = own[r].re;
      scratch.columns[r][2 * c + 1] = own[r].im;
    }
  });
}

}  // namespace

void applyComplexFactors(const ComplexCall& call, const ComplexScratch& scratch,
                         const ComplexSteps& steps) {
  const std::uint32_t n = call.n, m = call.m;
  if (m == 1) return applyOneFactor(call, scratch, steps);
  const std::uint32_t rows = gatherPivotRows(m, scratch);
  forGroupsFromTheLast(n, [&](std::uint32_t j0, std::uint32_t q) {
    pointAtColumns(call, scratch, j0, q);
    steps.followPivotRows(scratch.columns, q, scratch.pivotRows, rows, scratch.pivotSlot,
                          scratch.gRe, scratch.gIm, m, scratch.scales, scratch.pivotValues);
    steps.addFactorProducts(scratch.columns, q, scratch.gRe, scratch.gIm, scratch.scales, m, 0, n);
    for (std::uint32_t t = 0; t < rows; t++) {
      const std::uint32_t i = scratch.pivotRows[t];
      const double* re = scratch.pivotValues + 2 * kComplexColumnsTogether * t;
      for (std::uint32_t r = 0; r < q; r++) {
        scratch.columns[r][2 * i] = re[r];
        scratch.columns[r][2 * i + 1] = re[kComplexColumnsTogether + r];
      }
    }
  });
}

}  // namespace sm_kernel
