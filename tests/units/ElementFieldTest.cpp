/*
 * Checks formatElementField against hand-written fields and against a slower exact reckoning. The
 * table tests go through expectFields, which formats each value with field() and reports a
 * mismatch under the case's name. Two randomised tests go through expectAgreement, which first
 * holds exactDecimalField against printf and then the formatter against exactDecimalField. The
 * last test needs neither, since it builds its ties so that the rounded digits are known
 * beforehand. Fixed seeds make a failure repeatable.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "ExactDecimalField.hpp"
#include "units/ElementField.hpp"

namespace {

// The string takes its length from kElementFieldWidth, so the buffer needs no terminator and a
// comparison covers the leading blanks too.
std::string field(double value) {
  char text[kElementFieldWidth];
  formatElementField(value, text);
  return std::string(text, kElementFieldWidth);
}

double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct FieldCase {
  const char* name;
  double value;
  const char* expected;
};

void expectFields(std::initializer_list<FieldCase> cases) {
  for (const FieldCase& c : cases) EXPECT_EQ(field(c.value), c.expected) << c.name;
}

TEST(ElementFieldTest, PlainValues) {
  expectFields({
      {"one", 1, "  0.100000000000000E+01"},
      {"minus one", -1, " -0.100000000000000E+01"},
      {"two", 2, "  0.200000000000000E+01"},
      {"minus two", -2, " -0.200000000000000E+01"},
      {"one half", 0.5, "  0.500000000000000E+00"},
      {"two thirds", 2.0 / 3.0, "  0.666666666666667E+00"},
      {"minus a tenth", -0.1, " -0.100000000000000E+00"},
  });
}

TEST(ElementFieldTest, ZeroHasNoSign) {
  expectFields({
      {"zero", 0.0, "  0.000000000000000E+00"},
      {"negative zero", fromBits(0x8000000000000000), "  0.000000000000000E+00"},
  });
}

// The E gives way to the third exponent digit, so the width stays at 23: 1e98 is 0.1 x 10^99 and
// keeps its E, while 1e99 is 0.1 x 10^100 and loses it.
TEST(ElementFieldTest, ExponentTakesThreeDigitsFrom100) {
  expectFields({
      {"1e98", 1e98, "  0.100000000000000E+99"},
      {"1e99", 1e99, "  0.100000000000000+100"},
      {"1e100", 1e100, "  0.100000000000000+101"},
      {"-1e100", -1e100, " -0.100000000000000+101"},
      {"1e-99", 1e-99, "  0.100000000000000E-98"},
      {"1e-100", 1e-100, "  0.100000000000000E-99"},
      {"1e-101", 1e-101, "  0.100000000000000-100"},
      {"largest finite", fromBits(0x7FEFFFFFFFFFFFFF), "  0.179769313486232+309"},
      {"smallest normal", fromBits(0x0010000000000000), "  0.222507385850720-307"},
      {"largest subnormal", fromBits(0x000FFFFFFFFFFFFF), "  0.222507385850720-307"},
      {"smallest subnormal", fromBits(0x0000000000000001), "  0.494065645841247-323"},
      {"minus smallest subnormal", fromBits(0x8000000000000001), " -0.494065645841247-323"},
  });
}

// With 15 digits before the point, a fraction of .5 is the 16th digit and exact in binary, so
// these are true ties. 100000000000001.5 goes up to the even ...002, but its neighbour one step
// below goes to ...001.
TEST(ElementFieldTest, ExactTiesGoToEven) {
  expectFields({
      {"tie down to even", 100000000000000.5, "  0.100000000000000E+15"},
      {"tie up to even", 100000000000001.5, "  0.100000000000002E+15"},
      {"tie stays even", 100000000000002.5, "  0.100000000000002E+15"},
      {"negative tie", -100000000000001.5, " -0.100000000000002E+15"},
      {"just above a tie", std::nextafter(100000000000000.5, 1e15), "  0.100000000000001E+15"},
      {"just below a tie", std::nextafter(100000000000001.5, 0.0), "  0.100000000000001E+15"},
  });
}

// Rounding up fifteen nines gives a 1 with fourteen zeros and an exponent one higher. For
// 9.999999999999999e98 the exponent goes from 99 to 100 and the E drops out; for
// 9.999999999999999e-101 it goes from -100 to -99 and the E comes back.
TEST(ElementFieldTest, CarryMovesTheExponent) {
  expectFields({
      {"nearly one", 0.9999999999999999, "  0.100000000000000E+01"},
      {"nearly 1e15", 999999999999999.5, "  0.100000000000000E+16"},
      {"carry into three digits", 9.999999999999999e98, "  0.100000000000000+100"},
      {"carry out of three digits", 9.999999999999999e-101, "  0.100000000000000E-99"},
      {"no carry below the tie", 999999999999999.4, "  0.999999999999999E+15"},
  });
}

TEST(ElementFieldTest, NonFiniteValuesAreRightJustified) {
  const double infinity = std::numeric_limits<double>::infinity();
  expectFields({
      {"infinity", infinity, "               Infinity"},
      {"minus infinity", -infinity, "              -Infinity"},
      {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), "                    NaN"},
      {"negative NaN with payload", fromBits(0xFFF8000000000123), "                    NaN"},
      {"signalling NaN", fromBits(0x7FF0000000000001), "                    NaN"},
  });
}

// The oracle itself is checked against glibc's printf, which rounds the exact
// binary value half to even; the formatter is then checked against the oracle.
void expectAgreement(double value) {
  const std::string expected = exactDecimalField(value);
  // ASSERT_EQ leaves only this function, so the callers' loops look at HasFailure() to stop at the
  // first bad value.
  ASSERT_EQ(digitsOfField(expected), printfDigits(value)) << std::hexfloat << value;
  EXPECT_EQ(field(value), expected) << std::hexfloat << value;
}

TEST(ElementFieldTest, AgreesWithExactExpansionOverAllMagnitudes) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 50000; ++i) {
    const std::uint64_t bits = random();
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;  // not finite
    expectAgreement(fromBits(bits));
    if (HasFailure()) return;
  }
}

// Decimal strings ending in a 5 just past the 15th digit convert to the
// binary64 value nearest the tie; it and its neighbours sit on either side.
TEST(ElementFieldTest, AgreesWithExactExpansionNearTies) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::uint64_t> digits(100000000000000, 999999999999999);
  std::uniform_int_distribution<int> exponent(-323, 308);
  for (int i = 0; i < 20000; ++i) {
    // Digits d and exponent x make the text d5e(x-16), which is 0.d5 x 10^x: 123456789012345 with
    // x = 3 stands for 123.4567890123455.
    const std::string text = std::to_string(digits(random)) + "5e" + std::to_string(exponent(random) - 16);
    const double nearTie = std::strtod(text.c_str(), nullptr);
    if (nearTie == 0 || !std::isfinite(nearTie)) continue;
    // 2 * nearTie only gives nextafter its upward direction, so it may overflow to infinity.
    for (double value : {std::nextafter(nearTie, 0.0), nearTie, std::nextafter(nearTie, 2 * nearTie)}) {
      // The step down from the smallest subnormal is zero, for which printfDigits and
      // digitsOfField give different exponents.
      if (value != 0) expectAgreement(value);
    }
    if (HasFailure()) return;
  }
}

// Exact ties built from bits: (2q+1)/2 * 10^j is a binary64 value when
// 5^-j divides 2q+1 and the quotient fits in 53 bits. The field must then
// show q or q+1, whichever is even.
TEST(ElementFieldTest, ExactTiesBuiltFromBitsGoToEven) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 5000; ++i) {
    const int j = -static_cast<int>(random() % 22);  // 5^21 < 2*10^14
    std::uint64_t fivePower = 1;
    for (int k = 0; k < -j; ++k) fivePower *= 5;
    // an odd multiple of 5^-j in [2*10^14, 2*10^15)
    const std::uint64_t lowest = (200000000000000 + fivePower - 1) / fivePower;
    const std::uint64_t highest = (2000000000000000 - 1) / fivePower;
    std::uint64_t multiple = lowest + random() % (highest - lowest + 1);
    // Only an odd multiple makes the product odd, and so a 2q+1; at the top of the range the step
    // goes down to stay inside it.
    if (multiple % 2 == 0) multiple = multiple < highest ? multiple + 1 : multiple - 1;
    const std::uint64_t twiceQPlusOne = multiple * fivePower;
    // With j = -1 and multiple = 40000000000001, 2q+1 is 200000000000005 and q is 100000000000002;
    // the value is multiple / 4 = 10000000000000.25, whose 16th digit is the 5.
    const std::uint64_t q = twiceQPlusOne / 2;
    // value = multiple * 2^(j-1): exact, since multiple < 2^53.
    const double value = std::ldexp(static_cast<double>(multiple), j - 1);
    const std::uint64_t even = q % 2 == 0 ? q : q + 1;
    std::string digits = std::to_string(even);
    // q has 15 digits, so q x 10^j is 0.q x 10^(j+15).
    int x = j + 15;
    if (digits.size() == 16) {  // q + 1 reached 10^15
      digits = "100000000000000";
      ++x;
    }
    EXPECT_EQ(digitsOfField(field(value)), digits + " " + std::to_string(x)) << std::hexfloat << value;
    if (HasFailure()) return;
  }
}

}  // namespace
