// Why the shortcuts give the bits of the dense product.
//
// Column j of F R depends on column j of R alone, so each column of S^-1 is
// carried through all m factors on its own, in scratch, and written back when
// done. Element i of F x is the dense sum over k ascending, from +0.0, of
// F(i, k) * x[k]. With a clean factor and a finite x:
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
// x[i] += f[i] * x[c] for i != c and x[c] = 0.0 + f[c] * x[c].
//
// These steps and the dense ones never turn an infinity or NaN finite, so a
// column that is finite after every factor was finite before each, and the
// shortcut held throughout. A column with anything else is carried again from
// S^-1 factor by factor, each factor by the shortcut where it holds and by the
// dense formula where it does not. A factor that is not clean takes the
// dense formula for every column.
#include "ColumnFactors.hpp"

#include <algorithm>
#include <cmath>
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

// Applies the q clean factors factors[0 .. q-1] (q <= kMaxScaled) to the
// finite column x in one pass: every row other than the factors' columns
// takes x[i] + f_0[i] * s_0 + f_1[i] * s_1 ... in this order, s_t being row
// c_t just before factor t, which is what the factors one after the other
// give. The rows c_t themselves are carried through the q factors first, one
// by one, which yields the s_t, and written after the pass.
void applyCleanFactors(const Factor* factors, std::uint32_t q, double* x, std::uint32_t n,
                       const VectorSteps& steps) {
  double pivotRows[kMaxScaled], s[kMaxScaled] = {};
  const double* f[kMaxScaled] = {};
  for (std::uint32_t r = 0; r < q; r++) pivotRows[r] = x[factors[r].column];
  for (std::uint32_t t = 0; t < q; t++) {
    const std::uint32_t c = factors[t].column;
    f[t] = factors[t].values;
    s[t] = pivotRows[t];
    for (std::uint32_t r = 0; r < q; r++) {
      const std::uint32_t row = factors[r].column;  // rows may repeat; each copy agrees
      pivotRows[r] = row == c ? 0.0 + f[t][row] * s[t] : pivotRows[r] + f[t][row] * s[t];
    }
  }
  steps.addScaled[q - 1](x, f, s, n);
  for (std::uint32_t r = 0; r < q; r++) x[factors[r].column] = pivotRows[r];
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

// The common case: every factor clean, the column finite throughout. Carries
// `from` into x by the shortcut, up to kMaxScaled factors a pass. Returns
// whether x came out finite, that is whether the shortcut held.
bool carryByShortcut(const double* from, double* x, std::uint32_t n, std::uint32_t m,
                     const Factor* factors, const VectorSteps& steps) {
  steps.copyPlusZero(x, from, n);
  for (std::uint32_t l = 0; l < m; l += kMaxScaled) {
    applyCleanFactors(factors + l, std::min(kMaxScaled, m - l), x, n, steps);
  }
  return steps.allFinite(x, n);
}

// Every other case: factor by factor, the shortcut where the factor is clean
// and the column still finite, the dense formula elsewhere. Returns the
// scratch vector that holds the result.
double* carryFactorByFactor(const double* from, ColumnScratch scratch, std::uint32_t n,
                            std::uint32_t m, const Factor* factors, const VectorSteps& steps) {
  double* x = scratch.work;
  double* spare = scratch.spare;
  steps.copyPlusZero(x, from, n);
  for (std::uint32_t l = 0; l < m; l++) {
    if (factors[l].clean && steps.allFinite(x, n)) {
      applyCleanFactors(factors + l, 1, x, n, steps);
    } else {
      applyFactorDensely(factors[l], x, spare, n);
      std::swap(x, spare);
    }
  }
  return x;
}

}  // namespace

bool prepareFactors(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                    const std::uint32_t* p, double* y, Factor* factors) {
  bool allClean = true;
  for (std::uint32_t l = 0; l < m; l++) {
    double* v = y + (p[l + 1] - 1) * n;
    const std::uint32_t c = Updates_index[p[l + 1] - 1] - 1;
    const double beta = v[c] + 1.0;  // recomputed; the last one never tested
    const bool clean = beta != 0.0 && isFinite(v, n);
    if (clean) {
      for (std::uint32_t i = 0; i < n; i++) v[i] = indicator(i == c) - (1.0 * v[i]) / beta;
    }
    factors[l] = Factor{v, c, beta, clean};
    allClean = allClean && clean;
  }
  return allClean;
}

void applyFactors(double* Slater_inv, std::uint32_t n, std::uint32_t m, const Factor* factors,
                  bool allClean, ColumnScratch scratch, const VectorSteps& steps) {
  for (std::uint32_t j = 0; j < n; j++) {
    double* column = Slater_inv + j * n;
    const double* result = scratch.work;
    if (!allClean || !carryByShortcut(column, scratch.work, n, m, factors, steps)) {
      result = carryFactorByFactor(column, scratch, n, m, factors, steps);
    }
    std::copy(result, result + n, column);
  }
}

}  // namespace sm_kernel
