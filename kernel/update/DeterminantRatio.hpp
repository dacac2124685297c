// The ratio of determinants det(S_new) / det(S) of one update: the product
// of its denominators, in the order the updates were applied, carried as a
// significand and a binary exponent so that it never overflows or
// underflows (see SM_DeterminantRatio in sherman_morrison.h).
#pragma once

#include <cstdint>

#include "sherman_morrison.h"

namespace sm_kernel {

// The ratio of no update, and the one a call that does not succeed reports:
// 1, as significand 0.5 and exponent 1 (what RatioProduct gives before any
// factor).
inline constexpr SM_DeterminantRatio kRatioOfOne{1.0, 0.0, 0.5, 1};

class RatioProduct {
 public:
  // Multiplies the product so far by d. Both factors of the double product
  // are significands, in [0.5, 1) in magnitude, so the product stays a normal
  // double and its rounding is that of the plain product, scaled.
  void multiply(double d);

  // The product so far; 1 before any factor.
  SM_DeterminantRatio ratio() const;

 private:
  double significand_ = 0.5;
  std::int64_t exponent_ = 1;
};

}  // namespace sm_kernel
