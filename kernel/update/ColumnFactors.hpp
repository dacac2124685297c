// Stage 3 of the update kernel: F_m ... F_1 S^-1, the rank-one factors
// F = I - v e_c^T / beta applied to S^-1 from the left, each with the values
// of the full dense product, without forming a factor or a product.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Factor.hpp"
#include "RoutePlan.hpp"
#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// What stage 3 needs to know about the factors as a whole.
struct FactorSummary {
  // Factors 0 .. finitePrefix-1 have finite values: the ones the blocked
  // carry takes.
  std::uint32_t finitePrefix;
  // A factor with a zero or NaN denominator, n >= 2: every row of every
  // product with it holds a NaN, and an all-NaN column stays all NaN through
  // any factor (each row has the term g[i] * x[c]), so the result is all NaN.
  bool resultAllNaN;
};

// Sets up factor l (0-based) from the vector of update p[l+1], for l = 0 ..
// m-1, the vectors as choosePivotsAndCarry leaves them in y; each vector is
// overwritten with its factor's g.
FactorSummary prepareFactors(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                             const std::uint32_t* p, const UpdateVectors& y, Factor* factors,
                             const VectorSteps& steps);

// The largest magnitude that a column (or a whole matrix) may hold and stay
// finite through factors 0 .. count-1: (DBL_MAX / 4) / prod(1 + largest_t),
// since a factor makes no element larger than (1 + its largest |g|) times
// the largest before it, give or take two roundings. Returns -1.0, which no
// magnitude is within, when the growth overflows or is not finite.
double safeMagnitude(std::uint32_t count, const Factor* factors);

// How many columns are carried through the factors side by side: the packed
// factors stream through the caches once for each such group.
inline constexpr std::uint32_t kColumnsTogether = 8 * kMaxBlock;

// The scratch of applyFactors for order n and m factors, O(n * m) values,
// parts of storage that its owner lays out (ScratchBlock.hpp).
struct ProductScratch {
  // The values and the pointers it takes, and the room of the coefficients,
  // which may be storage that applyFactors' caller needs only before it.
  static std::size_t valueCount(std::uint32_t n, std::uint32_t m) {
    const std::size_t group = kColumnsTogether;
    return group * n + std::size_t{n} * m + 2 * group * m;
  }
  static std::size_t pointerCount(std::uint32_t m) { return 2 * std::size_t{m}; }
  static std::size_t coefficientCount(std::uint32_t m) {
    return keepsCoefficientMatrix(m) ? std::size_t{m} * m : m;
  }

  // Takes its parts from `values`, `pointers` and `coefficientRoom`, which
  // hold that many.
  ProductScratch(std::uint32_t n, std::uint32_t m, double* values, const double** pointers,
                 double* coefficientRoom);

  double* work;               // kColumnsTogether * n
  double* packedFactors;      // n * m: the factors' values in micro-panels
  double* scales;             // m * kColumnsTogether
  double* columnScales;       // kColumnsTogether * m
  double* coefficients;       // coefficientCount(m): the pivot rows' coefficients
  bool coefficientMatrix;     // whether `coefficients` holds all m rows of them
  const double** scaleRows;   // m
  const double** factorRows;  // m
};

// Overwrites each column of Slater_inv (n x n, column-major, its columns
// Slater_inv_ld values apart) with that column of F_m ... F_1 S^-1, bit for
// bit the column of the dense product (a NaN where it has a NaN), given a
// bound on the magnitudes in each column of S^-1 (at least the largest one;
// an infinity or NaN for a column that holds one). Requires m >= 1. Nothing
// in it can fail, so once it starts, Slater_inv ends complete.
void applyFactors(double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                  std::uint32_t m, const Factor* factors, const FactorSummary& summary,
                  const double* columnBound, const ProductScratch& scratch,
                  const VectorSteps& steps);

}  // namespace sm_kernel
