// The y vectors of the complex update: one planar vector (an array of real
// parts, then one of imaginary parts) per update, all in one block, each
// array padded to whole blocks of kComplexPadRows rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComplexArithmetic.hpp"
#include "ComplexSteps.hpp"

namespace sm_kernel {

// The rows of one part's array, padded; kComplexPadRows more when that
// makes the arrays a whole number of 128 doubles apart, so that the same
// rows of several vectors fall in different cache sets.
constexpr std::uint32_t complexPaddedRows(std::uint32_t n) {
  return (n + kComplexPadRows - 1) / kComplexPadRows * kComplexPadRows;
}
constexpr std::uint32_t complexVectorStride(std::uint32_t n) {
  const std::uint32_t rows = complexPaddedRows(n);
  return rows % 128 == 0 ? rows + kComplexPadRows : rows;
}

struct ComplexVectors {
  double* values;        // 2 * m * stride values
  std::uint32_t stride;  // complexVectorStride(n)

  // The parts of update k's vector (1-based); rows 0-based.
  double* re(std::uint32_t k) const { return values + std::size_t{2} * (k - 1) * stride; }
  double* im(std::uint32_t k) const { return re(k) + stride; }
  Complex at(std::uint32_t k, std::uint32_t i) const { return {re(k)[i], im(k)[i]}; }
};

// The denominator of update k at the level its vector has reached:
// (y_k[c_k].re + 1) + y_k[c_k].im i.
inline Complex complexDenominatorOf(std::uint32_t k, const std::uint32_t* Updates_index,
                                    const ComplexVectors& y) {
  const Complex v = y.at(k, Updates_index[k - 1] - 1);
  return {v.re + 1.0, v.im};
}

}  // namespace sm_kernel
