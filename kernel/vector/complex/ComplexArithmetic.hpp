// The complex operations of the complex update, each written out in real
// operations in one stated order, so that every build and compiler gives the
// same bits. No library complex multiply or divide is used: their algorithms
// are not stated, and some fuse or rescale.
#pragma once

#include <cmath>

namespace sm_kernel {

struct Complex {
  double re, im;
};

// (a + bi)(c + di) = (a*c - b*d) + (a*d + b*c)i, each product rounded.
inline Complex product(Complex x, Complex y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

inline Complex sum(Complex x, Complex y) { return {x.re + y.re, x.im + y.im}; }

// x * a for a real a, part by part.
inline Complex timesReal(Complex x, double a) { return {x.re * a, x.im * a}; }

// The sum of the products x_j * u_j of stage 1 is carried as two sums,
// byRe = sum of x_j * u_j.re and byIm = sum of x_j * u_j.im, each from
// +0 + 0i with j ascending, joined once at the end:
//   (byRe.re - byIm.im) + (byRe.im + byIm.re)i.
// Every term of the product's parts is still added in j order; only their
// two halves are summed apart. Joined so, a register holds interleaved
// values whose parts take the same operation, and no lane moves.
inline Complex joinedSums(Complex byRe, Complex byIm) {
  return {byRe.re - byIm.im, byRe.im + byIm.re};
}
inline Complex difference(Complex x, Complex y) { return {x.re - y.re, x.im - y.im}; }

// 0 + x, part by part: a -0.0 part comes out +0.0.
inline Complex cleared(Complex x) { return {0.0 + x.re, 0.0 + x.im}; }

// The divisor of Smith's algorithm prepared once, for many quotients by the
// same c + di: with |d| <= |c| (false when either part is a NaN),
//   r = d / c, den = c + d*r, x / (c + di) = ((a + b*r) / den) + ((b - a*r) / den)i;
// otherwise
//   r = c / d, den = c*r + d, x / (c + di) = ((a*r + b) / den) + ((b*r - a) / den)i.
// No infinity is recovered from a NaN as C's Annex G does: IEEE rules on
// these operations decide every special value.
struct Divisor {
  bool realLarger;
  double r, den;
};

inline Divisor divisorOf(Complex d) {
  if (std::fabs(d.im) <= std::fabs(d.re)) {
    const double r = d.im / d.re;
    return {true, r, d.re + d.im * r};
  }
  const double r = d.re / d.im;
  return {false, r, d.re * r + d.im};
}

inline Complex quotient(Complex x, const Divisor& d) {
  if (d.realLarger) return {(x.re + x.im * d.r) / d.den, (x.im - x.re * d.r) / d.den};
  return {(x.re * d.r + x.im) / d.den, (x.im * d.r - x.re) / d.den};
}

inline Complex quotient(Complex x, Complex d) { return quotient(x, divisorOf(d)); }

// The magnitude that the pivot search compares and the threshold tests: NaN
// if either part is a NaN; else +inf if either is infinite; else, with
// a = max(|re|, |im|) and b = min(|re|, |im|), 0 if a is 0 and otherwise
// a * sqrt(1 + (b/a)*(b/a)), every operation rounded (sqrt is correctly
// rounded under IEEE 754). It is exactly |re| when im is zero, never
// overflows for finite parts, and is the same on every build.
inline double magnitude(Complex x) {
  const double a0 = std::fabs(x.re), b0 = std::fabs(x.im);
  if (std::isnan(a0) || std::isnan(b0)) return a0 + b0;  // a NaN
  const double a = a0 < b0 ? b0 : a0, b = a0 < b0 ? a0 : b0;
  if (a == 0.0) return 0.0;
  if (std::isinf(a)) return a;
  const double r = b / a;
  return a * std::sqrt(1.0 + r * r);
}

// Whether a chosen denominator breaks the update down: both parts zero, or
// a magnitude below the threshold. A NaN magnitude is not a break-down.
inline bool breaksDown(Complex d, double threshold) {
  return (d.re == 0.0 && d.im == 0.0) || magnitude(d) < threshold;
}

}  // namespace sm_kernel
