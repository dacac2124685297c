/*
 * Turns a double into its field with integer arithmetic alone. expand() splits the bits into
 * mantissa and power of two and multiplies them out to the full digit string, roundTo15() cuts
 * that string to 15 digits, and exactDecimalField() adds sign, exponent and padding.
 * printfDigits() and digitsOfField() bring printf's text and a finished field to one common form,
 * so that the two can be compared.
 */
#include "ExactDecimalField.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kBase = 1000000000;

// A non-negative integer in base 10^9, least significant limb first.
using Limbs = std::vector<std::uint32_t>;

// Limb times factor plus carry fits in 64 bits, as a limb stays below 10^9 and the factor below
// 2^32.
void multiply(Limbs& limbs, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : limbs) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product % kBase);
    carry = product / kBase;
  }
  // A factor above 10^9, such as 5^13 = 1220703125, can leave a carry that needs two new limbs.
  while (carry != 0) {
    limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

// base^chunk must fit in 32 bits: 5^13 does, 5^14 does not. An exponent of 1074 takes 82 steps of
// 5^13 and 8 of 5.
void multiplyByPower(Limbs& limbs, std::uint32_t base, int exponent, int chunk) {
  std::uint32_t chunkFactor = 1;
  for (int i = 0; i < chunk; ++i) chunkFactor *= base;
  for (; exponent >= chunk; exponent -= chunk) multiply(limbs, chunkFactor);
  for (; exponent > 0; --exponent) multiply(limbs, base);
}

std::string decimalString(const Limbs& limbs) {
  std::string text = std::to_string(limbs.back());
  // Lower limbs need their leading zeros: limbs {5, 1} read 1000000005, not 15.
  for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
    char group[10];
    std::snprintf(group, sizeof group, "%09u", *it);
    text += group;
  }
  return text;
}

// |value| = 0.<digits> x 10^exponent exactly, digits without leading zeros.
struct Expansion {
  std::string digits;
  int exponent;
};

// m * 2^e is m * 5^-e / 10^-e for negative e: all digits come from integers.
Expansion expand(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  // Subnormals have no implicit leading bit and share one exponent; for normal values the bias
  // 1023 plus 52 mantissa bits gives 1075.
  int e = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  Limbs limbs{static_cast<std::uint32_t>(mantissa % kBase), static_cast<std::uint32_t>(mantissa / kBase % kBase),
              static_cast<std::uint32_t>(mantissa / kBase / kBase)};
  while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  int fractionDigits = 0;
  if (e >= 0) {
    multiplyByPower(limbs, 2, e, 29);
  } else {
    multiplyByPower(limbs, 5, -e, 13);
    fractionDigits = -e;
  }
  const std::string digits = decimalString(limbs);
  // For 0.5, e is -53 and the integer is 5 followed by 52 zeros: 53 digits less 53 fraction digits
  // gives exponent 0.
  return {digits, static_cast<int>(digits.size()) - fractionDigits};
}

// Rounds to 15 digits, half to even, on the digit string.
Expansion roundTo15(Expansion exact) {
  std::string head = exact.digits.substr(0, 15);
  head.resize(15, '0');
  const std::string tail = exact.digits.size() > 15 ? exact.digits.substr(15) : "";
  bool up = false;
  if (!tail.empty() && tail[0] > '5') up = true;
  if (!tail.empty() && tail[0] == '5') {
    // A single non-zero digit after the 5 puts the value above the tie; otherwise the last kept
    // digit decides.
    const bool beyondHalf = tail.find_first_not_of('0', 1) != std::string::npos;
    up = beyondHalf || (head.back() - '0') % 2 == 1;
  }
  int exponent = exact.exponent;
  if (up) {
    // Trailing nines turn to zeros until a digit can take the carry; i < 0 means that all fifteen
    // were nines.
    int i = 14;
    while (i >= 0 && head[i] == '9') head[i--] = '0';
    if (i < 0) {
      head = "100000000000000";
      ++exponent;
    } else {
      ++head[i];
    }
  }
  return {head, exponent};
}

}  // namespace

std::string exactDecimalField(double value) {
  if (value == 0) return "  0.000000000000000E+00";
  const Expansion rounded = roundTo15(expand(std::fabs(value)));
  std::string text = std::string(value < 0 ? "-" : "") + "0." + rounded.digits;
  const int x = rounded.exponent;
  char exponent[16];
  if (std::abs(x) < 100) std::snprintf(exponent, sizeof exponent, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
  else std::snprintf(exponent, sizeof exponent, "%c%03d", x < 0 ? '-' : '+', std::abs(x));
  text += exponent;
  // Either exponent form takes four characters, so the text has 21, or 22 with a minus, and gets
  // two blanks or one.
  return std::string(23 - text.size(), ' ') + text;
}

std::string printfDigits(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 14);
  // printf puts one digit before the point, so its exponent is one lower: 1 prints as
  // 1.00000000000000e+00 and gives exponent 1 here.
  return digits + " " + std::to_string(std::atoi(text + 17) + 1);
}

std::string digitsOfField(const std::string& field) {
  const std::string digits = field.substr(4, 15);
  // The digits fill positions 4 to 18, so position 19 holds either the E or, with three exponent
  // digits, the sign itself.
  const bool threeDigits = field[19] != 'E';
  const int magnitude = std::atoi(field.c_str() + (threeDigits ? 20 : 21));
  const bool negative = field[threeDigits ? 19 : 20] == '-';
  return digits + " " + std::to_string(negative ? -magnitude : magnitude);
}
