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
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "RouteTally.hpp"

namespace sm_kernel {
namespace {

// What 0.0 * infinity gives on this processor: the NaN written where a row
// is known to be a NaN without forming its sum.
constexpr double kDefaultNaN = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});

double indicator(bool condition) { return condition ? 1.0 : 0.0; }

// Row t of the pivot coefficients: element c_t of the values of factors
// 0 .. t-1, the terms of row c_t before factor t. Where an earlier factor is
// on column c_t, row c_t starts over at the last of them from +0.0, so the
// factors before that one get +0.0: with +0.0 where the column had row c_t
// (see trackPivotRows), the sum then adds only zeros up to that factor, and
// a sum of zeros that started at +0.0 stays +0.0, as long as the scales
// are finite, which the blocked carry requires anyway.
void pivotCoefficientRow(std::uint32_t t, const Factor* factors, double* row) {
  const std::uint32_t c = factors[t].column;
  std::uint32_t after = t;  // just after the last factor before t on column c, or 0
  while (after > 0 && factors[after - 1].column != c) after--;
  const std::uint32_t restart = after == 0 ? 0 : after - 1;
  for (std::uint32_t u = 0; u < restart; u++) row[u] = 0.0;
  for (std::uint32_t u = restart; u < t; u++) row[u] = factors[u].values[c];
}

// Every row of the pivot coefficients, once for all groups, where the
// scratch has room for them.
void preparePivotCoefficients(std::uint32_t m, const Factor* factors,
                              const ProductScratch& scratch) {
  if (!scratch.coefficientMatrix) return;
  for (std::uint32_t t = 0; t < m; t++) pivotCoefficientRow(t, factors, scratch.coefficients + t * m);
}

// Adds to each row t of scratch.scales (the pivot rows as read) the terms
// of the scales before it, with every coefficient row at hand: kMaxBlock
// rows at a time take the terms of the scales before the block in one
// product, whose sums run side by side, then each row of the block the
// terms of the rows before it in the block. Row by row, each sum waited on
// its own additions one after the other, which at 64 factors took about a
// quarter as long as the carry itself at n = 256. The same bits as one
// ordered sum a row: the second product reads the first one's sum as
// 0.0 + sum, the sum itself, since it started at 0.0 + pivot and is never
// -0.0.
void addEarlierScales(std::uint32_t q, std::uint32_t m, const ProductScratch& scratch,
                      const VectorSteps& steps) {
  double* out[kMaxBlock];
  const double* coefficients[kMaxBlock];
  for (std::uint32_t t0 = 0; t0 < m; t0 += kMaxBlock) {
    const std::uint32_t block = std::min(kMaxBlock, m - t0);
    for (std::uint32_t r = 0; r < block; r++) {
      out[r] = scratch.scales + (t0 + r) * kColumnsTogether;
      coefficients[r] = scratch.coefficients + (t0 + r) * m;
    }
    steps.addProducts[block - 1](out, out, scratch.scaleRows, coefficients, t0, q);
    for (std::uint32_t r = 1; r < block; r++) {
      const double* inBlock = coefficients[r] + t0;
      steps.addProducts[0](out + r, out + r, scratch.scaleRows + t0, &inBlock, r, q);
    }
  }
}

// The scales of a group of q columns: row t of scratch.scales
// (kColumnsTogether values) receives row c_t of each column just before
// factor t, which needs the scales of the factors before it, so they come in
// order. Row c_t of every column is read first, in one sweep whose loads do
// not wait on one another: they miss the caches, and a sum that waited on
// each of its own would take them one at a time. The sweep leaves +0.0 in
// every pivot row of the columns: the blocked carry then forms each pivot
// row from +0.0 as the dense product does after the last factor on its
// column (see packFactors), and a later factor on the same column starts
// its scale from +0.0 too. The product reads the scales column by column,
// from columnScales.
void trackPivotRows(double* const* columns, std::uint32_t q, std::uint32_t m,
                    const Factor* factors, const ProductScratch& scratch,
                    const VectorSteps& steps) {
  for (std::uint32_t r = 0; r < q; r++) {
    double* column = columns[r];
    for (std::uint32_t t = 0; t < m; t++) {
      double& pivot = column[factors[t].column];
      scratch.scales[t * kColumnsTogether + r] = pivot;
      pivot = 0.0;
    }
  }
  if (scratch.coefficientMatrix) {
    addEarlierScales(q, m, scratch, steps);
  } else {
    for (std::uint32_t t = 0; t < m; t++) {
      double* scale = scratch.scales + t * kColumnsTogether;
      const double* coefficients = scratch.coefficients;
      pivotCoefficientRow(t, factors, scratch.coefficients);
      steps.addProducts[0](&scale, &scale, scratch.scaleRows, &coefficients, t, q);
    }
  }
  for (std::uint32_t r = 0; r < q; r++)
    for (std::uint32_t t = 0; t < m; t++)
      scratch.columnScales[r * m + t] = scratch.scales[t * kColumnsTogether + r];
}

// Where packFactors puts element i of factor t: rows of whole micro-panels
// in them, (i / kMicroRows) * kMicroRows * m + t * kMicroRows +
// i % kMicroRows; the rows past the last whole one, from whole on, factor
// by factor after them.
std::size_t packedIndex(std::uint32_t i, std::uint32_t t, std::uint32_t n, std::uint32_t m) {
  const std::uint32_t whole = n / kMicroRows * kMicroRows;
  if (i < whole) return std::size_t{i / kMicroRows} * kMicroRows * m + t * kMicroRows + i % kMicroRows;
  return std::size_t{whole} * m + std::size_t{t} * (n - whole) + (i - whole);
}

// Packs the values of factors 0 .. m-1 (see packedIndex), with +0.0 in row
// c_r for each factor before r: the blocked carry then forms row c_r as the
// dense product leaves it, the ordered sum from +0.0 over the factors since
// the last one on column c_r, and adds only zeros before it.
void packFactors(std::uint32_t n, std::uint32_t m, const Factor* factors, double* packed) {
  const std::uint32_t whole = n / kMicroRows * kMicroRows;
  for (std::uint32_t i0 = 0; i0 < whole; i0 += kMicroRows) {
    for (std::uint32_t t = 0; t < m; t++) {
      const double* g = factors[t].values + i0;
      std::copy(g, g + kMicroRows, packed + packedIndex(i0, t, n, m));
    }
  }
  for (std::uint32_t t = 0; t < m && whole < n; t++)
    std::copy(factors[t].values + whole, factors[t].values + n, packed + packedIndex(whole, t, n, m));
  for (std::uint32_t r = 0; r < m; r++)
    for (std::uint32_t t = 0; t < r; t++) packed[packedIndex(factors[r].column, t, n, m)] = 0.0;
}

// The rows of the factors that one pass over a group reads: about 128 KiB
// of them, which stay in the second-level cache while every column of the
// group takes them; whole micro-panels. What counts is how long a stretch
// of each column a pass takes: the group's many columns are as many
// streams, and the longer each stretch, the fewer times each stream starts
// over. Against 32 KiB (which kept them in the first-level cache) that took
// a fifth to a quarter off stage 3 at n = 1024 and 2048 with 16 and 64
// factors, about a tenth at n = 512 (stage 3 timed on its own beside
// dgemm's C - A B at the same sizes, three interleaved runs, AVX-512 and AVX
// builds); 256 KiB and more took no less (MaponiA3/n:2048/m:64 times it).
std::uint32_t rowsPerPass(std::uint32_t m) {
  const std::uint32_t rows = 16384 / std::max(m, 1u) / kMicroRows * kMicroRows;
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

// The columns of the group after the one being carried (count 0 for the
// last): their pivot rows are the first thing trackPivotRows reads of them,
// one line per factor and column, scattered over rows no prefetching
// foresees, so they are asked for while this group's product runs.
struct NextGroup {
  const double* const* columns;
  std::uint32_t count;
};

// Asks for the pivot-row lines of pairs from .. to-1 of the next group, pair
// r * m + t being row c_t of its column r.
void askForPivotRows(const NextGroup& next, std::uint32_t m, const Factor* factors,
                     std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t pair = from; pair < to; pair++)
    __builtin_prefetch(next.columns[pair / m] + factors[pair % m].column);
}

// The common case: each of the q columns, in place, carried through factors
// 0 .. m-1, valid where it comes out finite. Block of rows by block of rows,
// kMaxBlock columns at a time, micro-panel by micro-panel of the packed
// factors, and the rows past the last whole micro-panel from the packed
// rows after them; the rows of a column do not depend on one another, so
// the order of the blocks changes nothing.
void carryByShortcut(double* const* columns, std::uint32_t q, std::uint32_t n, std::uint32_t m,
                     const Factor* factors, const ProductScratch& scratch,
                     const VectorSteps& steps, const NextGroup& next) {
  trackPivotRows(columns, q, m, factors, scratch, steps);
  const std::uint32_t whole = n / kMicroRows * kMicroRows;
  double* out[kMaxBlock];
  const double* s[kMaxBlock];
  auto take = [&](std::uint32_t g, std::uint32_t width, std::uint32_t i0) {
    for (std::uint32_t r = 0; r < width; r++) {
      out[r] = columns[g + r] + i0;
      s[r] = scratch.columnScales + (g + r) * m;
    }
  };
  const std::uint32_t step = rowsPerPass(m);
  // The next group's pivot rows, an even share a pass: a few at a time, so
  // that the misses overlap the arithmetic instead of crowding each other out.
  const std::uint32_t passes = (whole + step - 1) / step;
  const std::uint32_t pairs = next.count * m, share = passes == 0 ? 0 : (pairs + passes - 1) / passes;
  std::uint32_t asked = 0;
  for (std::uint32_t i0 = 0; i0 < whole; i0 += step) {
    const std::uint32_t end = std::min(whole, i0 + step);
    askForPivotRows(next, m, factors, asked, std::min(pairs, asked + share));
    asked = std::min(pairs, asked + share);
    for (std::uint32_t g = 0; g < q; g += kMaxBlock) {
      const std::uint32_t width = std::min(kMaxBlock, q - g);
      askForRows(columns + g, width, end, std::min(n, end + step));
      take(g, width, i0);
      steps.addPackedProducts[width - 1](out, out, scratch.packedFactors + std::size_t{i0} * m,
                                         std::size_t{kMicroRows} * m, s, m,
                                         (end - i0) / kMicroRows);
    }
  }
  if (whole < n) {
    for (std::uint32_t t = 0; t < m; t++)
      scratch.factorRows[t] = scratch.packedFactors + packedIndex(whole, t, n, m);
    for (std::uint32_t g = 0; g < q; g += kMaxBlock) {
      const std::uint32_t width = std::min(kMaxBlock, q - g);
      take(g, width, whole);
      steps.addProducts[width - 1](out, out, scratch.factorRows, s, m, n - whole);
    }
  }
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

ProductScratch::ProductScratch(std::uint32_t n, std::uint32_t m, double* values,
                               const double** pointers, double* coefficientRoom)
    : coefficients(coefficientRoom), coefficientMatrix(keepsCoefficientMatrix(m)) {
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
    assert(c < n);
    const double beta = v[c] + 1.0;  // recomputed; the last one never tested
    // (0.0 * v[i]) / beta is a NaN exactly when v[i] is infinite or NaN, or
    // beta is zero or NaN (0 / 0): told without dividing, at every order.
    const bool nanDenominator = !(beta != 0.0 && beta == beta);
    // With no NaN row, the quotients a register of rows at a time.
    const bool clean = !nanDenominator && steps.allWithin(v, n, DBL_MAX);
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

// The bound the blocked carry takes for one column (see the top of this
// file), and the small orders' passes for the whole matrix.
double safeMagnitude(std::uint32_t count, const Factor* factors) {
  double growth = 1.0;
  for (std::uint32_t t = 0; t < count; t++) growth = growth * (1.0 + factors[t].largest);
  return growth <= DBL_MAX ? DBL_MAX / 4 / growth : -1.0;
}

namespace {

// The blocked carry of one group through the finite factors, then each
// column on its own through the others; a column that the blocked carry did
// not keep finite goes through every factor on its own.
void carryGroup(double* const* columns, std::uint32_t q, const double* columnBound, double safe,
                std::uint32_t n, std::uint32_t m, const Factor* factors,
                const FactorSummary& summary, const ProductScratch& scratch,
                const VectorSteps& steps, const NextGroup& next) {
  const std::uint32_t prefix = summary.finitePrefix;
  double* results[kColumnsTogether];
  bool inPlace[kColumnsTogether];
  for (std::uint32_t r = 0; r < q; r++) {
    inPlace[r] = columnBound[r] <= safe;  // never for a NaN
    results[r] = inPlace[r] ? columns[r] : scratch.work + r * n;
    if (!inPlace[r] && prefix > 0) std::copy(columns[r], columns[r] + n, results[r]);
  }
  if (prefix > 0) carryByShortcut(results, q, n, prefix, factors, scratch, steps, next);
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
  assert(m >= 1);
  if (summary.resultAllNaN) {
    noteRoute(Route::AllNaNResult);
    for (std::uint32_t j = 0; j < n; j++)
      std::fill(Slater_inv + j * Slater_inv_ld, Slater_inv + j * Slater_inv_ld + n, kDefaultNaN);
    return;
  }
  for (std::uint32_t t = 0; t < m; t++) scratch.scaleRows[t] = scratch.scales + t * kColumnsTogether;
  const double safe = safeMagnitude(summary.finitePrefix, factors);
  if (summary.finitePrefix > 0)
    noteRoute(scratch.coefficientMatrix ? Route::CoefficientsGatheredOnce
                                        : Route::CoefficientsRowByRow);
  packFactors(n, summary.finitePrefix, factors, scratch.packedFactors);
  preparePivotCoefficients(summary.finitePrefix, factors, scratch);
  // The groups go from the last columns to the first: stage 1 read S^-1 from
  // the first column to the last, so the last columns may still be in the
  // second-level cache. Each column's result depends on no other's. The
  // column pointers of two groups, this one's and the next one's, in turn.
  double* columns[2][kColumnsTogether];
  auto point = [&](std::uint32_t group, double** to) {
    const std::uint32_t j0 = group * kColumnsTogether, q = std::min(kColumnsTogether, n - j0);
    for (std::uint32_t r = 0; r < q; r++) to[r] = Slater_inv + (j0 + r) * Slater_inv_ld;
    return q;
  };
  const std::uint32_t groups = (n + kColumnsTogether - 1) / kColumnsTogether;
  std::uint32_t q = groups > 0 ? point(groups - 1, columns[0]) : 0;
  for (std::uint32_t group = groups, which = 0; group-- > 0; which ^= 1) {
    const std::uint32_t nextCount = group > 0 ? point(group - 1, columns[which ^ 1]) : 0;
    carryGroup(columns[which], q, columnBound + group * kColumnsTogether, safe, n, m, factors,
               summary, scratch, steps, NextGroup{columns[which ^ 1], nextCount});
    q = nextCount;
  }
}

}  // namespace sm_kernel
