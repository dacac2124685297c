// Why the shortcuts give the bits of the dense product.
//
// Column j of F R depends on column j of R alone, so each column of S^-1 is
// carried through all m factors on its own. Element i of F x is the dense
// sum over k ascending, from +0.0, of F(i, k) * x[k]. With a clean factor
// and a finite x:
//  - for k other than i and c the term is +0.0 * x[k], a zero, and adding a
//    zero to a sum that started at +0.0 leaves it as it was (such a sum is
//    never -0.0 under rounding to nearest, and x[k] is finite);
//  - what remains, in ascending k, is +0.0 + x[i] + f[i] * x[c] (in one
//    order or the other) for i != c and +0.0 + f[c] * x[c] for i = c;
//  - when x holds no -0.0, +0.0 + x[i] is x[i] and, either order, the sum is
//    x[i] + f[i] * x[c]: the two orders differ only by the sign of a zero sum
//    of two zeros, and that needs x[i] = -0.0.
// Every result is a sum that started at +0.0, hence never -0.0; the column is
// cleared of -0.0 once when it is loaded (0.0 + x, which alters no dense
// result: the sign of a zero x[k] shows only in a zero term, or in a NaN
// from an infinite or NaN F(i, k) whichever its sign). So a clean factor is
// x[i] += f[i] * x[c] for i != c, and x[c] = 0.0 + f[c] * x[c].
//
// Applied one after the other, m clean factors give every row i that is none
// of their columns c_t the ordered sum
//   (...((0.0 + x[i]) + f_1[i] * s_1) ...) + f_m[i] * s_m,
// s_t being row c_t just before factor t: one ordered product over the
// factors, taken for several columns at a time. Row c itself is the same
// kind of sum, over the factors since the last one on column c (which sets
// it to 0.0 + f[c] * s), or since the load; so the s_t follow one another,
// each from the ones before, and the rows c_t end as such sums too.
//
// The shortcut needs the column finite before every factor. Where that is
// sure beforehand, the column is carried in place: a clean factor makes no
// element larger than (1 + max |f|) times the largest before it, give or take
// two roundings, so a column within (DBL_MAX / 4) / prod(1 + max |f_t|) stays
// finite throughout. Any other column is carried in scratch and checked
// after: these steps and the dense ones never turn an infinity or NaN finite,
// so a column that comes out finite was finite before each factor. One that
// does not is carried again from S^-1 factor by factor, each factor by the
// shortcut where it holds and by the dense formula where it does not. A
// factor that is not clean takes the dense formula for every column.
#include "ColumnFactors.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

namespace sm_kernel {
namespace {

double indicator(bool condition) { return condition ? 1.0 : 0.0; }

// Returns whether v[0 .. n-1] are all finite.
bool isFinite(const double* v, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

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

// The rows of the factors that one pass over a group reads: about 16 KiB of
// them, so that they stay in the first-level cache while every column of the
// group takes them.
std::uint32_t rowsPerPass(std::uint32_t m) {
  const std::uint32_t rows = 2048 / std::max(m, 1u) / 8 * 8;
  return std::max(rows, 8u);
}

// The common case, every factor clean: results[r] receives column r of the
// group carried through all factors, valid where it comes out finite. Row
// block by row block, kMaxBlock columns at a time; the rows of a column do
// not depend on one another, so the order of the blocks changes nothing.
void carryByShortcut(const ColumnGroup& group, double* const* results, std::uint32_t n,
                     std::uint32_t m, const Factor* factors, const ProductScratch& scratch,
                     const VectorSteps& steps) {
  trackPivotRows(group, m, factors, scratch, steps);
  const std::uint32_t step = rowsPerPass(m);
  double* out[kMaxBlock];
  const double* in[kMaxBlock];
  const double* s[kMaxBlock];
  for (std::uint32_t i0 = 0; i0 < n; i0 += step) {
    const std::uint32_t rows = std::min(step, n - i0);
    for (std::uint32_t t = 0; t < m; t++) scratch.factorRows[t] = factors[t].values + i0;
    for (std::uint32_t g = 0; g < group.q; g += kMaxBlock) {
      const std::uint32_t width = std::min(kMaxBlock, group.q - g);
      for (std::uint32_t r = 0; r < width; r++) {
        out[r] = results[g + r] + i0;
        in[r] = group.columns[g + r] + i0;
        s[r] = scratch.columnScales + (g + r) * m;
      }
      steps.addProducts[width - 1](out, in, scratch.factorRows, s, m, rows);
    }
  }
  for (std::uint32_t t = 0; t < m; t++)
    for (std::uint32_t r = 0; r < group.q; r++)
      results[r][factors[t].column] = scratch.pivotRows[t * kColumnsTogether + r];
}

// The elements of row i of a factor: in column c, on the diagonal (when
// i != c), and everywhere else, each by the dense formula.
struct RowValues {
  double inColumn, onDiagonal, elsewhere;
};

RowValues rowValues(const Factor& F, std::uint32_t i) {
  if (F.clean) return {F.values[i], 1.0, 0.0};
  const double v = F.values[i];
  return {indicator(i == F.column) - (1.0 * v) / F.beta, 1.0 - (0.0 * v) / F.beta,
          0.0 - (0.0 * v) / F.beta};
}

// out = F x by the dense formula: each element the sum over k ascending,
// from +0.0, of F(i, k) * x[k].
void applyFactorDensely(const Factor& F, const double* x, double* out, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; i++) {
    const RowValues row = rowValues(F, i);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < n; k++) {
      const double element = k == F.column ? row.inColumn : k == i ? row.onDiagonal : row.elsewhere;
      sum = sum + element * x[k];
    }
    out[i] = sum;
  }
}

// One clean factor on the finite column x, in place.
void applyCleanFactor(const Factor& F, double* x, std::uint32_t n, const VectorSteps& steps) {
  const double s = x[F.column];
  const double* scale = &s;
  steps.addProducts[0](&x, &x, &F.values, &scale, 1, n);
  x[F.column] = 0.0 + F.values[F.column] * s;
}

// Every other case: factor by factor, the shortcut where the factor is clean
// and the column still finite, the dense formula elsewhere. Returns x or
// spare, whichever holds the result.
double* carryFactorByFactor(const double* column, double* x, double* spare, std::uint32_t n,
                            std::uint32_t m, const Factor* factors, const VectorSteps& steps) {
  steps.addProducts[0](&x, &column, nullptr, nullptr, 0, n);  // x = 0.0 + column
  for (std::uint32_t l = 0; l < m; l++) {
    if (factors[l].clean && steps.allWithin(x, n, DBL_MAX)) {
      applyCleanFactor(factors[l], x, n, steps);
    } else {
      applyFactorDensely(factors[l], x, spare, n);
      std::swap(x, spare);
    }
  }
  return x;
}

}  // namespace

std::size_t ProductScratch::valueCount(std::uint32_t n, std::uint32_t m) {
  const std::size_t group = kColumnsTogether;
  return group * n + n + 3 * group * m + group + m;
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
  spare = take(n);
  scales = take(group * m);
  columnScales = take(group * m);
  pivotRows = take(group * m);
  gathered = take(group);
  coefficients = take(m);
  scaleRows = pointers;
  factorRows = pointers + m;
}

bool prepareFactors(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                    const std::uint32_t* p, const UpdateVectors& y, Factor* factors) {
  bool allClean = true;
  for (std::uint32_t l = 0; l < m; l++) {
    double* v = y.of(p[l + 1]);
    const std::uint32_t c = Updates_index[p[l + 1] - 1] - 1;
    const double beta = v[c] + 1.0;  // recomputed; the last one never tested
    const bool clean = beta != 0.0 && isFinite(v, n);
    double largest = 0.0;
    if (clean) {
      for (std::uint32_t i = 0; i < n; i++) {
        v[i] = indicator(i == c) - (1.0 * v[i]) / beta;
        if (std::fabs(v[i]) > largest) largest = std::fabs(v[i]);
      }
    }
    factors[l] = Factor{v, c, beta, clean, largest};
    allClean = allClean && clean;
  }
  return allClean;
}

// The largest magnitude of a column that is sure to stay finite through
// every factor (see the top of this file), or -1.0, which no column is
// within, when the growth overflows: an infinite f makes a NaN even of a
// zero column.
double safeMagnitude(std::uint32_t m, const Factor* factors) {
  double growth = 1.0;
  for (std::uint32_t t = 0; t < m; t++) growth = growth * (1.0 + factors[t].largest);
  return growth <= DBL_MAX ? DBL_MAX / 4 / growth : -1.0;
}

void applyFactors(double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                  std::uint32_t m, const Factor* factors, bool allClean,
                  const double* columnLargest, const ProductScratch& scratch,
                  const VectorSteps& steps) {
  for (std::uint32_t t = 0; t < m; t++) scratch.scaleRows[t] = scratch.scales + t * kColumnsTogether;
  const double safe = allClean ? safeMagnitude(m, factors) : 0.0;
  const double* columns[kColumnsTogether];
  double* results[kColumnsTogether];
  bool inPlace[kColumnsTogether];
  for (std::uint32_t j0 = 0; j0 < n; j0 += kColumnsTogether) {
    const ColumnGroup group{columns, std::min(kColumnsTogether, n - j0)};
    for (std::uint32_t r = 0; r < group.q; r++) {
      double* column = Slater_inv + (j0 + r) * Slater_inv_ld;
      columns[r] = column;
      inPlace[r] = allClean && columnLargest[j0 + r] <= safe;  // never for a NaN
      results[r] = inPlace[r] ? column : scratch.work + r * n;
    }
    if (allClean) carryByShortcut(group, results, n, m, factors, scratch, steps);
    for (std::uint32_t r = 0; r < group.q; r++) {
      if (inPlace[r]) continue;
      const double* result = results[r];
      if (!allClean || !steps.allWithin(result, n, DBL_MAX)) {
        result = carryFactorByFactor(columns[r], results[r], scratch.spare, n, m, factors, steps);
      }
      std::copy(result, result + n, Slater_inv + (j0 + r) * Slater_inv_ld);
    }
  }
}

}  // namespace sm_kernel
