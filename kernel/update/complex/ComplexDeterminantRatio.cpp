// The complex determinant ratio carried as significand and binary exponent.
#include "ComplexDeterminantRatio.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sm_kernel {
namespace {

// The binary exponent of the larger part of x in magnitude, as frexp gives
// it (0 for zero).
int exponentOf(Complex x) {
  int exponent = 0;
  std::frexp(std::max(std::fabs(x.re), std::fabs(x.im)), &exponent);
  return exponent;
}

Complex scaled(Complex x, int exponent) {
  return {std::ldexp(x.re, exponent), std::ldexp(x.im, exponent)};
}

SM_DoubleComplex toFace(Complex x) { return {x.re, x.im}; }

}  // namespace

void ComplexRatioProduct::multiply(Complex d) {
  if (!finite_ || !std::isfinite(d.re) || !std::isfinite(d.im)) {
    significand_ = product(significand_, d);
    finite_ = false;
    return;
  }
  const int e = exponentOf(d);
  const Complex p = product(significand_, scaled(d, -e));
  const int carry = exponentOf(p);
  significand_ = scaled(p, -carry);
  exponent_ += std::int64_t{e} + carry;
}

SM_ComplexDeterminantRatio ComplexRatioProduct::ratio() const {
  const double phase = std::atan2(significand_.im, significand_.re);
  if (!finite_)
    return {toFace(significand_), std::log(magnitude(significand_)), phase, toFace(significand_), 0};
  // Past +-2^20 the exponent is far outside the doubles either way; limiting
  // it keeps the int of ldexp in range and changes no result.
  const int scale = static_cast<int>(std::clamp<std::int64_t>(exponent_, -(1 << 20), 1 << 20));
  const Complex value = scaled(significand_, scale);
  // ln |value| to the last bit where |value| is normal; elsewhere
  // ln |2 s| + (e - 1) ln 2, whose rounding of the second term is small
  // beside a logarithm that large.
  const double size = magnitude(value);
  const double log_magnitude =
      std::isnormal(size) ? std::log(size)
                          : std::log(2.0 * magnitude(significand_)) +
                                static_cast<double>(exponent_ - 1) * std::numbers::ln2;
  return {toFace(value), log_magnitude, phase, toFace(significand_), exponent_};
}

}  // namespace sm_kernel
