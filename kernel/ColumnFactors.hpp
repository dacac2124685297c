// Stage 3 of the update kernel: F_m ... F_1 S^-1, the rank-one factors
// F = I - v e_c^T / beta applied to S^-1 from the left, each with the values
// of the full dense product, without forming a factor or a product.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UpdateVectors.hpp"
#include "VectorSteps.hpp"

namespace sm_kernel {

// One factor F = I - v e_c^T / beta, beta = v[c] + 1.0.
//
// Clean when v is finite and beta is not zero (beta is then finite as well):
// every element of F outside column c, delta(i = j) - (0.0 * v[i]) / beta, is
// then exactly 1.0 or +0.0, and `values` holds column c of F,
// f[i] = delta(i = c) - (1.0 * v[i]) / beta. Otherwise `values` is v itself
// and the elements of F are computed from it where they are needed.
struct Factor {
  const double* values;  // n values: f when clean, v otherwise
  std::uint32_t column;  // c, 0-based
  double beta;
  bool clean;
  double largest;  // when clean, the largest |f[i]|
};

// Sets up factor l (0-based) from the vector of update p[l+1], for l = 0 ..
// m-1, the vectors as choosePivotsAndCarry leaves them in y; a clean factor's
// vector is overwritten with its f. Returns whether every factor is clean.
bool prepareFactors(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                    const std::uint32_t* p, const UpdateVectors& y, Factor* factors);

// How many columns are carried through the factors side by side.
inline constexpr std::uint32_t kColumnsTogether = 4 * kMaxBlock;

// The scratch of applyFactors for order n and m factors, O(n + m) values,
// parts of storage that its owner lays out (ScratchBlock.hpp).
struct ProductScratch {
  // The values and the pointers it takes.
  static std::size_t valueCount(std::uint32_t n, std::uint32_t m);
  static std::size_t pointerCount(std::uint32_t m) { return 2 * std::size_t{m}; }

  // Takes its parts from `values` and `pointers`, which hold that many.
  ProductScratch(std::uint32_t n, std::uint32_t m, double* values, const double** pointers);

  double* work;               // kColumnsTogether * n
  double* spare;              // n
  double* scales;             // m * kColumnsTogether
  double* columnScales;       // kColumnsTogether * m
  double* pivotRows;          // m * kColumnsTogether
  double* gathered;           // kColumnsTogether
  double* coefficients;       // m
  const double** scaleRows;   // m
  const double** factorRows;  // m
};

// Overwrites each column of Slater_inv (n x n, column-major, its columns
// Slater_inv_ld values apart) with that column of F_m ... F_1 S^-1, bit for
// bit the column of the dense product, given the largest magnitude in each
// column of S^-1 (a NaN for a column that holds one). Requires m >= 1. Nothing in it can fail, so once it starts,
// Slater_inv ends complete.
void applyFactors(double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                  std::uint32_t m, const Factor* factors, bool allClean,
                  const double* columnLargest, const ProductScratch& scratch,
                  const VectorSteps& steps);

}  // namespace sm_kernel
