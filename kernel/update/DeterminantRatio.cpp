// The determinant ratio carried as significand and binary exponent.
#include "DeterminantRatio.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sm_kernel {

void RatioProduct::multiply(double d) {
  int exponent = 0;
  const double significand = std::frexp(d, &exponent);  // d itself when infinite or NaN
  int carry = 0;
  significand_ = std::frexp(significand_ * significand, &carry);
  exponent_ += std::int64_t{exponent} + carry;
}

SM_DeterminantRatio RatioProduct::ratio() const {
  if (!std::isfinite(significand_)) return {significand_, std::fabs(significand_), significand_, 0};
  // Past +-2^20 the exponent is far outside the doubles either way; limiting
  // it keeps the int of ldexp in range and changes no result.
  const int scale = static_cast<int>(std::clamp<std::int64_t>(exponent_, -(1 << 20), 1 << 20));
  const double value = std::ldexp(significand_, scale);
  // ln |value| is accurate to the last bit when value is normal (near 1 above
  // all); elsewhere ln |2 s| + (e - 1) ln 2, whose rounding of the second term
  // is small beside a logarithm that large.
  const double log_magnitude =
      std::isnormal(value) ? std::log(std::fabs(value))
                           : std::log(std::fabs(2.0 * significand_)) +
                                 static_cast<double>(exponent_ - 1) * std::numbers::ln2;
  return {value, log_magnitude, significand_, exponent_};
}

}  // namespace sm_kernel
