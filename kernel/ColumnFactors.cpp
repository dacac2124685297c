// Why the shortcuts give the bits of the dense product.
//
// Column j of F R depends on column j of R alone, so each column of S^-1 is
// carried through all m factors on its own. Element i of F x is the dense
// sum over k ascending, from +0.0, of F(i, k) * x[k]: the term of column c,
// g[i] * x[c]; for i != c the diagonal term, (1.0 - q[i]) * x[i]; and for
// every other k, (0.0 - q[i]) * x[k] (see Factor). Where q[i] is a NaN (and
// n >= 2) the row has a NaN term, so it is a NaN, and g[i] is a NaN too.
// Otherwise the diagonal term is x[i] itself and the other terms are +0.0
// times x[k]: a zero where x[k] is finite, a NaN where it is not.
//  - A sum that started at +0.0 is never -0.0 under rounding to nearest, and
//    adding a zero to it leaves it as it was; so when every x[k] off i and c
//    is finite, the row is (0.0 + x[i]) + g[i] * x[c] in one order or the
//    other (for i = c, 0.0 + g[c] * x[c]), and the two orders differ only by
//    the sign of a zero sum of two zeros, which needs x[i] = -0.0.
//  - When some x[k] off i and c is an infinity or NaN, the row is a NaN.
// A column is cleared of -0.0 once when it is loaded (0.0 + x, which alters
// no dense result: the sign of a zero x[k] shows only in a zero term, or in a
// NaN); every result is a sum that started at +0.0, hence never -0.0. So,
// with B the rows k != c where x[k] is not finite:
//  - B empty: x[i] += g[i] * x[c] for i != c, and x[c] = 0.0 + g[c] * x[c];
//  - B = {k}: row k as above, every other row a NaN;
//  - B larger: every row a NaN, and the column stays all NaN from then on.
// That is O(n) a column and O(n^2) a factor, whatever the values.
//
// Applied one after the other, m factors on a column that stays finite give
// every row i that is none of their columns c_t the ordered sum
//   (...((0.0 + x[i]) + g_1[i] * s_1) ...) + g_m[i] * s_m,
// s_t being row c_t just before factor t: one ordered product over the
// factors, taken for several columns at a time (the blocked carry). Row c
// itself is the same kind of sum, over the factors since the last one on
// column c (which sets it to 0.0 + g[c] * s), or since the load; so the s_t
// follow one another, each from the ones before, and the rows c_t end as
// such sums too.
//
// The blocked carry takes the factors with finite g (a factor with an
// infinite or NaN g[i] makes every column non-finite). It needs the column
// finite before every factor. Where that is sure beforehand, the column is
// carried in place: such a factor makes no element larger than (1 + max |g|)
// times the largest before it, give or take two roundings, so a column within
// (DBL_MAX / 4) / prod(1 + max |g_t|) stays finite throughout. Any other
// column is carried in scratch and checked after: these steps and the dense
// ones never turn an infinity or NaN finite, so a column that comes out
// finite was finite before each factor. One that does not is carried again
// from S^-1 factor by factor by the three cases above, as are all columns
// through the factors after the finite ones.
#include "ColumnFactors.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "FactorColumn.hpp"
#include "RouteTally.hpp"

namespace sm_kernel {
namespace {

// What 0.0 * infinity gives on this processor: the NaN written where a row
// is known to be a NaN without forming its sum.
constexpr double kDefaultNaN = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});

double indicator(bool condition) { return condition ? 1.0 : 0.0; }

// Up to kColumnsTogether columns of S^-1, carried through the factors side
// by side. Row t of scratch.scales (kColumnsTogether values) holds row c_t
// of each of them just before factor t, row t of scratch.pivotRows row c_t
// after the last factor.
struct ColumnGroup {
  const double* const* columns;
  std::uint32_t q;
};

// Writes into out[0 .. q-1] row c of each column of the group after factors
// 0 .. end-1, by the ordered sum since the last of them on column c, or since
// the load. Requires the scales of factors 0 .. end-1.
void pivotRowAfter(std::uint32_t c, std::uint32_t end, const ColumnGroup& group,
                   const Factor* factors, const ProductScratch& scratch,
                   const VectorSteps& steps, double* out) {
  std::uint32_t after = end;  // just after the last factor before `end` on column c
  while (after > 0 && factors[after - 1].column != c) after--;
  std::uint32_t first = 0;
  const double* start = nullptr;  // +0.0, where that factor begins the sum
  if (after == 0) {
    for (std::uint32_t j = 0; j < group.q; j++) scratch.gathered[j] = group.columns[j][c];
    start = scratch.gathered;  // 0.0 + x[c], where no factor before `end` is on column c
  } else {
    first = after - 1;
  }
  for (std::uint32_t t = first; t < end; t++) scratch.coefficients[t - first] = factors[t].values[c];
  const double* coefficients = scratch.coefficients;
  steps.addProducts[0](&out, start ? &start : nullptr, scratch.scaleRows + first, &coefficients,
                       end - first, group.q);
}

// The scales and the final pivot rows of a group: the scale of factor t
// needs those of the factors before it, so they come in order. The product
// then reads the scales column by column, from columnScales.
void trackPivotRows(const ColumnGroup& group, std::uint32_t m, const Factor* factors,
                    const ProductScratch& scratch, const VectorSteps& steps) {
  for (std::uint32_t t = 0; t < m; t++)
    pivotRowAfter(factors[t].column, t, group, factors, scratch, steps,
                  scratch.scales + t * kColumnsTogether);
  for (std::uint32_t r = 0; r < m; r++)
    pivotRowAfter(factors[r].column, m, group, factors, scratch, steps,
                  scratch.pivotRows + r * kColumnsTogether);
  for (std::uint32_t r = 0; r < group.q; r++)
    for (std::uint32_t t = 0; t < m; t++)
      scratch.columnScales[r * m + t] = scratch.scales[t * kColumnsTogether + r];
}

// Packs the values of factors 0 .. m-1 into micro-panels of kMicroRows
// rows: element i of factor t at (i / kMicroRows) * kMicroRows * m +
// t * kMicroRows + i % kMicroRows, for the rows of whole micro-panels.
void packFactors(std::uint32_t n, std::uint32_t m, const Factor* factors, double* packed) {
  for (std::uint32_t i0 = 0; i0 + kMicroRows <= n; i0 += kMicroRows) {
    for (std::uint32_t t = 0; t < m; t++) {
      const double* g = factors[t].values + i0;
      std::copy(g, g + kMicroRows, packed + std::size_t{i0} * m + t * kMicroRows);
    }
  }
}

// The rows of the factors that one pass over a group reads: about 16 KiB of
// them, so that they stay in the first-level cache while every column of the
// group takes them; whole micro-panels.
std::uint32_t rowsPerPass(std::uint32_t m) {
  const std::uint32_t rows = 2048 / std::max(m, 1u) / kMicroRows * kMicroRows;
  return std::max(rows, kMicroRows);
}

// Asks for the lines of rows from .. to-1 of each of the `count` columns:
// the next pass reads them, and a group's many columns, a few lines of each
// at a time, are more streams than the processor's prefetching follows.
void askForRows(const double* const* columns, std::uint32_t count, std::uint32_t from,
                std::uint32_t to) {
  for (std::uint32_t r = 0; r < count; r++)
    for (std::uint32_t i = from; i < to; i += kMicroRows) __builtin_prefetch(columns[r] + i);
}

// The common case: results[r] receives column r of the group carried
// through factors 0 .. m-1, valid where it comes out finite. Block of rows
// by block of rows, kMaxBlock columns at a time, micro-panel by micro-panel
// of the packed factors, and the rows past the last whole micro-panel from
// the factors themselves; the rows of a column do not depend on one
// another, so the order of the blocks changes nothing.
void carryByShortcut(const ColumnGroup& group, double* const* results, std::uint32_t n,
                     std::uint32_t m, const Factor* factors, const ProductScratch& scratch,
                     const VectorSteps& steps) {
  trackPivotRows(group, m, factors, scratch, steps);
  const std::uint32_t whole = n / kMicroRows * kMicroRows;
  double* out[kMaxBlock];
  const double* in[kMaxBlock];
  const double* s[kMaxBlock];
  auto take = [&](std::uint32_t g, std::uint32_t width, std::uint32_t i0) {
    for (std::uint32_t r = 0; r < width; r++) {
      out[r] = results[g + r] + i0;
      in[r] = group.columns[g + r] + i0;
      s[r] = scratch.columnScales + (g + r) * m;
    }
  };
  const std::uint32_t step = rowsPerPass(m);
  for (std::uint32_t i0 = 0; i0 < whole; i0 += step) {
    const std::uint32_t end = std::min(whole, i0 + step);
    for (std::uint32_t g = 0; g < group.q; g += kMaxBlock) {
      const std::uint32_t width = std::min(kMaxBlock, group.q - g);
      askForRows(group.columns + g, width, end, std::min(n, end + step));
      take(g, width, i0);
      steps.addPackedProducts[width - 1](out, in, scratch.packedFactors + std::size_t{i0} * m,
                                         std::size_t{kMicroRows} * m, s, m,
                                         (end - i0) / kMicroRows);
    }
  }
  if (whole < n) {
    for (std::uint32_t t = 0; t < m; t++) scratch.factorRows[t] = factors[t].values + whole;
    for (std::uint32_t g = 0; g < group.q; g += kMaxBlock) {
      const std::uint32_t width = std::min(kMaxBlock, group.q - g);
      take(g, width, whole);
      steps.addProducts[width - 1](out, in, scratch.factorRows, s, m, n - whole);
    }
  }
  for (std::uint32_t t = 0; t < m; t++)
    for (std::uint32_t r = 0; r < group.q; r++)
      results[r][factors[t].column] = scratch.pivotRows[t * kColumnsTogether + r];
}

// One factor on the column x by the three cases at the top of this file, in
// place. Returns whether x is now all NaN.
bool applyFactorExactly(const Factor& F, double* x, std::uint32_t n, const VectorSteps& steps) {
  const std::uint32_t c = F.column;
  const double s = x[c];
  // The rows k != c where x[k] is not finite, up to two: a stretch that the
  // vector loop finds finite is passed over whole.
  constexpr std::uint32_t kStretch = 64;
  std::uint32_t bad = n, badCount = 0;
  for (std::uint32_t k0 = 0; k0 < n && badCount < 2; k0 += kStretch) {
    const std::uint32_t end = std::min(n, k0 + kStretch);
    if (steps.allWithin(x + k0, end - k0, DBL_MAX)) continue;
    for (std::uint32_t k = k0; k < end && badCount < 2; k++) {
      if (k != c && !std::isfinite(x[k])) {
        bad = k;
        badCount++;
      }
    }
  }
  if (badCount == 0) {
    noteRoute(Route::ExactFinite);
    const double* scale = &s;
    steps.addProducts[0](&x, &x, &F.values, &scale, 1, n);
    x[c] = 0.0 + F.values[c] * s;
    return false;
  }
  noteRoute(badCount == 1 ? Route::ExactOneBadRow : Route::ExactAllNaN);
  const double kept = badCount == 1 ? x[bad] + F.values[bad] * s : 0.0;
  std::fill(x, x + n, kDefaultNaN);
  if (badCount == 1) x[bad] = kept;
  return badCount > 1;
}

// Column x (cleared of -0.0 already) through factors first .. m-1 in place,
// stopping once it is all NaN, which it then stays.
void carryExactly(double* x, std::uint32_t n, std::uint32_t first, std::uint32_t m,
                  const Factor* factors, const VectorSteps& steps) {
  for (std::uint32_t l = first; l < m; l++)
    if (applyFactorExactly(factors[l], x, n, steps)) return;
}

// Clears -0.0 from the column x: x[i] = 0.0 + x[i].
void loadColumn(double* x, std::uint32_t n, const VectorSteps& steps) {
  steps.addProducts[0](&x, &x, nullptr, nullptr, 0, n);
}

}  // namespace

std::size_t ProductScratch::valueCount(std::uint32_t n, std::uint32_t m) {
  const std::size_t group = kColumnsTogether;
  return group * n + std::size_t{n} * m + 3 * group * m + group + m;
}

ProductScratch::ProductScratch(std::uint32_t n, std::uint32_t m, double* values,
                               const double** pointers) {
  const std::size_t group = kColumnsTogether;
  double* next = values;
  auto take = [&next](std::size_t count) {
    double* part = next;
    next += count;
    return part;
  };
  work = take(group * n);
  packedFactors = take(std::size_t{n} * m);
  scales = take(group * m);
  columnScales = take(group * m);
  pivotRows = take(group * m);
  gathered = take(group);
  coefficients = take(m);
  scaleRows = pointers;
  factorRows = pointers + m;
}

FactorSummary prepareFactors(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                             const std::uint32_t* p, const UpdateVectors& y, Factor* factors,
                             const VectorSteps& steps) {
  FactorSummary summary{m, false};
  for (std::uint32_t l = 0; l < m; l++) {
    double* v = y.of(p[l + 1]);
    const std::uint32_t c = Updates_index[p[l + 1] - 1] - 1;
    const double beta = v[c] + 1.0;  // recomputed; the last one never tested
    // (0.0 * v[i]) / beta is a NaN exactly when v[i] is infinite or NaN, or
    // beta is zero or NaN (0 / 0): told without dividing, at every order.
    const bool nanDenominator = !(beta != 0.0 && beta == beta);
    // With no NaN row, the quotients a register of rows at a time.
    const bool clean = !nanDenominator && allFinite(v, n);
    double largest = clean ? steps.divideFactorColumn(v, n, c, beta) : 0.0;
    for (std::uint32_t i = 0; i < n && !clean; i++) {
      const bool nanRow = n >= 2 && (nanDenominator || !std::isfinite(v[i]));
      v[i] = nanRow ? kDefaultNaN : indicator(i == c) - (1.0 * v[i]) / beta;
      largest = std::isnan(v[i]) || std::fabs(v[i]) > largest ? std::fabs(v[i]) : largest;
    }
    factors[l] = Factor{v, c, beta, largest};
    if (!std::isfinite(largest) && summary.finitePrefix == m) summary.finitePrefix = l;
    if (n >= 2 && !(beta != 0.0 && beta == beta)) summary.resultAllNaN = true;
  }
  return summary;
}

namespace {

// The largest magnitude of a column that is sure to stay finite through
// factors 0 .. count-1 (see the top of this file), or -1.0, which no column
// is within, when the growth overflows.
double safeMagnitude(std::uint32_t count, const Factor* factors) {
  double growth = 1.0;
  for (std::uint32_t t = 0; t < count; t++) growth = growth * (1.0 + factors[t].largest);
  return growth <= DBL_MAX ? DBL_MAX / 4 / growth : -1.0;
}

// The blocked carry of one group through the finite factors, then each
// column on its own through the others; a column that the blocked carry did
// not keep finite goes through every factor on its own.
void carryGroup(double* const* columns, std::uint32_t q, const double* columnBound, double safe,
                std::uint32_t n, std::uint32_t m, const Factor* factors,
                const FactorSummary& summary, const ProductScratch& scratch,
                const VectorSteps& steps) {
  const std::uint32_t prefix = summary.finitePrefix;
  double* results[kColumnsTogether];
  bool inPlace[kColumnsTogether];
  for (std::uint32_t r = 0; r < q; r++) {
    inPlace[r] = columnBound[r] <= safe;  // never for a NaN
    results[r] = inPlace[r] ? columns[r] : scratch.work + r * n;
  }
  if (prefix > 0) {
    const ColumnGroup group{columns, q};
    carryByShortcut(group, results, n, prefix, factors, scratch, steps);
  }
  for (std::uint32_t r = 0; r < q; r++) {
    double* column = columns[r];
    std::uint32_t first = prefix;
    if (prefix == 0) {
      loadColumn(column, n, steps);
    } else if (inPlace[r]) {
      noteRoute(Route::BlockedInPlace);
    } else if (steps.allWithin(results[r], n, DBL_MAX)) {
      noteRoute(Route::BlockedInScratch);
      std::copy(results[r], results[r] + n, column);
    } else {
      noteRoute(Route::BlockedThenAgain);
      loadColumn(column, n, steps);
      first = 0;
    }
    if (first > 0 && first < m) noteRoute(Route::PastFinitePrefix);
    carryExactly(column, n, first, m, factors, steps);
  }
}

}  // namespace

void applyFactors(double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                  std::uint32_t m, const Factor* factors, const FactorSummary& summary,
                  const double* columnBound, const ProductScratch& scratch,
                  const VectorSteps& steps) {
  if (summary.resultAllNaN) {
    noteRoute(Route::AllNaNResult);
    for (std::uint32_t j = 0; j < n; j++)
      std::fill(Slater_inv + j * Slater_inv_ld, Slater_inv + j * Slater_inv_ld + n, kDefaultNaN);
    return;
  }
  for (std::uint32_t t = 0; t < m; t++) scratch.scaleRows[t] = scratch.scales + t * kColumnsTogether;
  const double safe = safeMagnitude(summary.finitePrefix, factors);
  packFactors(n, summary.finitePrefix, factors, scratch.packedFactors);
  // The groups go from the last columns to the first: stage 1 read S^-1 from
  // the first column to the last, so the last columns may still be in the
  // second-level cache. Each column's result depends on no other's.
  double* columns[kColumnsTogether];
  const std::uint32_t groups = (n + kColumnsTogether - 1) / kColumnsTogether;
  for (std::uint32_t group = groups; group-- > 0;) {
    const std::uint32_t j0 = group * kColumnsTogether;
    const std::uint32_t q = std::min(kColumnsTogether, n - j0);
    for (std::uint32_t r = 0; r < q; r++) columns[r] = Slater_inv + (j0 + r) * Slater_inv_ld;
    carryGroup(columns, q, columnBound + j0, safe, n, m, factors, summary, scratch, steps);
  }
}

}  // namespace sm_kernel
