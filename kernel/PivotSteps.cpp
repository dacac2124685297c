// Stage 2 of the update kernel: the pivot search and the carry of the y
// vectors from level to level.
#include "PivotSteps.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace sm_kernel {
namespace {

// Pivot search of step l: the position (l .. m) of the update to apply next,
// the first with the largest |y_{l-1,p[j]}[c_{p[j]}] + 1|. It is the choice
// of getMaxIndex over all m + 1 positions, those below l holding +0.0, made
// in one pass without the array: the scan starts from that +0.0 with a
// strict "greater than", so a tie goes to the lowest position, a NaN never
// wins, and when no candidate is greater than zero position l is taken.
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const std::uint32_t* p,
                          const std::uint32_t* Updates_index, const UpdateVectors& y) {
  double largest = 0.0;
  std::uint32_t lbar = l;
  for (std::uint32_t j = l; j <= m; j++) {
    const double* candidate = y.of(p[j]);
    const double magnitude = std::fabs(candidate[Updates_index[p[j] - 1] - 1] + 1.0);
    if (magnitude > largest) {
      largest = magnitude;
      lbar = j;
    }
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
  double alpha[kMaxBlock];
  const __m128d divisor = _mm_set1_pd(beta);
  for (std::uint32_t k0 = l + 1; k0 <= m; k0 += kMaxBlock) {
    const std::uint32_t q = std::min(kMaxBlock, m + 1 - k0);
    for (std::uint32_t r = 0; r < q; r++) {
      vectors[r] = y.of(p[k0 + r]);
      alpha[r] = vectors[r][component - 1];
    }
    // Two quotients a division, each lane the plain one: with many updates
    // one division after the other took a quarter of the steps.
    std::uint32_t r = 0;
    for (; r + 2 <= q; r += 2)
      _mm_storeu_pd(alpha + r, _mm_div_pd(_mm_loadu_pd(alpha + r), divisor));
    if (r < q) alpha[r] = alpha[r] / beta;
    steps.subtractMultiples(vectors, alpha, q, chosen, n);
  }
}

}  // namespace

std::uint32_t choosePivotsAndCarry(std::uint32_t n, std::uint32_t m,
                                   const std::uint32_t* Updates_index, std::uint32_t* p,
                                   const UpdateVectors& y, const VectorSteps& steps,
                                   double threshold) {
  for (std::uint32_t l = 1; l < m; l++) {
    const std::uint32_t lbar = choosePivot(l, m, p, Updates_index, y);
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
