// Stage 2 of the complex update: the pivot search and the carry of the y
// vectors from level to level.
#include <utility>

#include "ComplexStages.hpp"

namespace sm_kernel {
namespace {

// The position (l .. m) of the update to apply next: the first with the
// largest magnitude of its denominator, scanned from +0.0 with a strict
// "greater than", so that a tie goes to the lowest position, a NaN never
// wins, and position l is taken when no magnitude is greater than zero.
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const std::uint32_t* p,
                          const std::uint32_t* Updates_index, const ComplexVectors& y) {
  double largest = 0.0;
  std::uint32_t lbar = l;
  for (std::uint32_t j = l; j <= m; j++) {
    const double size = magnitude(complexDenominatorOf(p[j], Updates_index, y));
    if (size > largest) {
      largest = size;
      lbar = j;
    }
  }
  return lbar;
}

// y_{p[k]} <- y_{p[k]} - alpha * y_{p[l]} for the updates still to come,
// alpha = y_{p[k]}[c] / beta taken before the vector changes. In place:
// row i of the new vector needs row i of the old one and of the chosen one,
// which no later step writes.
void carryVectors(std::uint32_t l, std::uint32_t n, std::uint32_t m, const std::uint32_t* p,
                  std::uint32_t c, Complex beta, const ComplexVectors& y,
                  const ComplexSteps& steps) {
  const Divisor divisor = divisorOf(beta);
  const std::uint32_t rows = complexPaddedRows(n);
  for (std::uint32_t k = l + 1; k <= m; k++) {
    const Complex alpha = quotient(y.at(p[k], c), divisor);
    steps.subtractMultiple(y.re(p[k]), y.im(p[k]), alpha.re, alpha.im, y.re(p[l]), y.im(p[l]),
                           rows);
  }
}

}  // namespace

std::uint32_t chooseComplexPivotsAndCarry(const ComplexCall& call, const ComplexScratch& scratch,
                                          double threshold, const ComplexSteps& steps) {
  std::uint32_t* p = scratch.p;
  for (std::uint32_t l = 1; l < call.m; l++) {
    const std::uint32_t lbar = choosePivot(l, call.m, p, call.Updates_index, scratch.y);
    std::swap(p[l], p[lbar]);  // a swap: the update at l moves to lbar
    const Complex beta = complexDenominatorOf(p[l], call.Updates_index, scratch.y);
    if (breaksDown(beta, threshold)) return l;
    carryVectors(l, call.n, call.m, p, call.Updates_index[p[l] - 1] - 1, beta, scratch.y, steps);
  }
  return 0;
}

}  // namespace sm_kernel
