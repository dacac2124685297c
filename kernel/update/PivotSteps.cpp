// Stage 2 of the update kernel: the pivot search and the carry of the y
// vectors from level to level.
#include "PivotSteps.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "RouteTally.hpp"

namespace sm_kernel {
namespace {

// Pivot search of step l: the position (l .. m) of the update to apply next,
// the first with the largest |denominator(j)|, denominator(j) being
// y_{l-1,p[j]}[c_{p[j]}] + 1 for the update at position j. It is the choice
// of getMaxIndex over all m + 1 positions, those below l holding +0.0, made
// in one pass without the array: the scan starts from that +0.0 with a
// strict "greater than", so a tie goes to the lowest position, a NaN never
// wins, and when no candidate is greater than zero position l is taken.
// Both are selections rather than a branch: which candidate is the largest
// so far follows the data, and a branch on it was mispredicted often enough
// to cost more than the small orders' arithmetic of a step.
template <typename Denominator>
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const Denominator& denominator) {
  double largest = 0.0;
  std::uint32_t lbar = l;
  for (std::uint32_t j = l; j <= m; j++) {
    const double magnitude = std::fabs(denominator(j));
    const bool greater = magnitude > largest;
    largest = greater ? magnitude : largest;
    lbar = greater ? j : lbar;
  }
  return lbar;
}

// Carries every update still unapplied after step l from level l-1 to level
// l: y_{l,p[k]} = y_{l-1,p[k]} - alpha * y_{l-1,p[l]}, alpha computed once per
// update at the column of the update just chosen. In place: component i of
// the new vector needs only component i of the old one and of the chosen
// vector, which no later step writes again, and alpha is taken before the
// vector changes. The difference is taken as written, not as the sum of a
// negated product, which would flip the sign of a NaN that alpha passes on.
void carryVectors(std::uint32_t l, std::uint32_t n, std::uint32_t m, const std::uint32_t* p,
                  std::uint32_t component, double beta, const UpdateVectors& y,
                  const VectorSteps& steps) {
  const double* chosen = y.of(p[l]);
  double* vectors[kMaxBlock];
  for (std::uint32_t k0 = l + 1; k0 <= m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m + 1 - k0);
    for (std::uint32_t r = 0; r < q; r++) vectors[r] = y.of(p[k0 + r]);
    steps.carryMultiples(vectors, q, component - 1, beta, chosen, n);
  }
}

// With few enough updates, the steps run first on the components that they
// read, and the vectors follow after (see choosePivotsAndCarry). Row a of
// the component matrix C (m x m, row-major) belongs to the update at
// position a + 1 of p. Before step l its entries from column l - 1 on are
// the components c_{p[b+1]} of that update's vector at level l - 1, its
// entries before column l - 1 the multiples alpha of steps 1 .. l - 1 for
// it. Steps swap positions, and so whole rows and columns.
struct Components {
  double* values;
  std::uint32_t m;

  double* row(std::uint32_t a) const { return values + std::size_t{a} * m; }
  double& at(std::uint32_t a, std::uint32_t b) const { return row(a)[b]; }
};

void gatherComponents(std::uint32_t m, const std::uint32_t* Updates_index,
                      const UpdateVectors& y, const Components& C) {
  for (std::uint32_t a = 0; a < m; a++) {
    const double* v = y.of(a + 1);
    for (std::uint32_t b = 0; b < m; b++) C.at(a, b) = v[Updates_index[b] - 1];
  }
}

void swapPositions(std::uint32_t a, std::uint32_t b, const Components& C) {
  if (a == b) return;
  std::swap_ranges(C.row(a), C.row(a) + C.m, C.row(b));
  for (std::uint32_t r = 0; r < C.m; r++) std::swap(C.at(r, a), C.at(r, b));
}

// Step l on the components: the multiples of the updates after position l,
// kept in column l - 1, and their remaining components carried one level on,
// each as carryVectors would carry it in the whole vector.
void carryComponents(std::uint32_t l, double beta, const Components& C,
                     const VectorSteps& steps) {
  const std::uint32_t m = C.m;
  const double* chosen = C.row(l - 1) + l;
  double* rows[kMaxBlock];
  double alpha[kMaxBlock];
  for (std::uint32_t a0 = l; a0 < m; a0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m - a0);
    for (std::uint32_t r = 0; r < q; r++) {
      alpha[r] = C.at(a0 + r, l - 1) / beta;
      C.at(a0 + r, l - 1) = alpha[r];
      rows[r] = C.row(a0 + r) + l;
    }
    steps.subtractMultiples(rows, alpha, q, chosen, m - l);
  }
}

// The vectors of positions `from` .. `to`, each carried from level 0 to
// its own, those before `from` already there: vector p[a] takes the
// multiple alpha_t of the vector of p[t] for t = 1 .. a - 1, in that order,
// as the steps took them. Up to kMaxBlock vectors at a time take the
// vectors before the block in one pass, then the ones inside it.
void carryVectorsByPosition(std::uint32_t from, std::uint32_t to, std::uint32_t n,
                            const std::uint32_t* p, const UpdateVectors& y,
                            const Components& C, const double** chosen,
                            const VectorSteps& steps) {
  for (std::uint32_t t = 1; t < to; t++) chosen[t - 1] = y.of(p[t]);
  double* vectors[kMaxBlock];
  const double* multiples[kMaxBlock];
  double alpha[kMaxBlock];
  for (std::uint32_t a0 = from; a0 <= to; a0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, to + 1 - a0);
    for (std::uint32_t r = 0; r < q; r++) {
      vectors[r] = y.of(p[a0 + r]);
      multiples[r] = C.row(a0 + r - 1);
    }
    if (a0 > 1) steps.subtractProducts[q - 1](vectors, chosen, multiples, a0 - 1, n);
    for (std::uint32_t t = a0; t + 1 < a0 + q; t++) {
      const std::uint32_t later = a0 + q - 1 - t;
      for (std::uint32_t r = 0; r < later; r++) alpha[r] = C.at(t + r, t - 1);
      steps.subtractMultiples(vectors + (t + 1 - a0), alpha, later, chosen[t - 1], n);
    }
  }
}

// The steps on the components alone, then every vector to its level; at a
// break-down, the vectors up to the one chosen.
std::uint32_t chooseOnComponents(std::uint32_t n, std::uint32_t m,
                                 const std::uint32_t* Updates_index, std::uint32_t* p,
                                 const UpdateVectors& y, const VectorSteps& steps,
                                 double threshold, const Components& C,
                                 const double** chosen) {
  gatherComponents(m, Updates_index, y, C);
  for (std::uint32_t l = 1; l < m; l++) {
    const std::uint32_t lbar =
        choosePivot(l, m, [&C](std::uint32_t j) { return C.at(j - 1, j - 1) + 1.0; });
    std::swap(p[l], p[lbar]);
    swapPositions(l - 1, lbar - 1, C);
    const double beta = C.at(l - 1, l - 1) + 1.0;
    if (breaksDown(beta, threshold)) {
      carryVectorsByPosition(1, l, n, p, y, C, chosen, steps);
      return l;
    }
    carryComponents(l, beta, C, steps);
  }
  carryVectorsByPosition(1, m, n, p, y, C, chosen, steps);
  return 0;
}

}  // namespace

// Exact on the components because every step reads only the components
// c_{p[j]} of the vectors (the pivot search, at their own columns, and
// alpha, at the column just chosen), and each component goes through the
// same operations in the same order as in the whole vector; a vector
// chosen at step l is the one at level l - 1, which the vectors that follow
// take their multiples of. The vectors then come out with the same bits.
std::uint32_t choosePivotsAndCarry(std::uint32_t n, std::uint32_t m,
                                   const std::uint32_t* Updates_index, std::uint32_t* p,
                                   const UpdateVectors& y, const RoutePlan& plan,
                                   const VectorSteps& steps, double threshold,
                                   const StepScratch& scratch) {
  if (m >= 2)
    noteRoute(plan.stepsOnComponents ? Route::StepsOnComponents : Route::StepsLevelByLevel);
  if (plan.stepsOnComponents)
    return chooseOnComponents(n, m, Updates_index, p, y, steps, threshold,
                              Components{scratch.components, m}, scratch.chosen);
  for (std::uint32_t l = 1; l < m; l++) {
    const std::uint32_t lbar = choosePivot(l, m, [&](std::uint32_t j) {
      return y.of(p[j])[Updates_index[p[j] - 1] - 1] + 1.0;
    });
    const std::uint32_t tmp = p[l];  // a swap: the update at l moves to lbar
    p[l] = p[lbar];
    p[lbar] = tmp;
    const std::uint32_t component = Updates_index[p[l] - 1];
    const double beta = y.of(p[l])[component - 1] + 1.0;
    if (breaksDown(beta, threshold)) return l;
    carryVectors(l, n, m, p, component, beta, y, steps);
  }
  return 0;
}

}  // namespace sm_kernel
