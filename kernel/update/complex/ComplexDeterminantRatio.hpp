// The complex determinant ratio det(S_new) / det(S): the product of the
// denominators in the order applied, carried as a complex significand and a
// binary exponent (see SM_ComplexDeterminantRatio in
// sherman_morrison_complex.h).
#pragma once

#include <cstdint>

#include "ComplexArithmetic.hpp"
#include "sherman_morrison_complex.h"

namespace sm_kernel {

class ComplexRatioProduct {
 public:
  // Multiplies the product so far by d: both scaled so that their larger
  // part lies in [0.5, 1) in magnitude, the product then stays below 2 in
  // either part and far from the subnormals, and scaling by powers of two
  // is exact.
  void multiply(Complex d);

  // The product so far; 1 before any factor.
  SM_ComplexDeterminantRatio ratio() const;

 private:
  Complex significand_{0.5, 0.0};
  std::int64_t exponent_ = 1;
  bool finite_ = true;
};

}  // namespace sm_kernel
