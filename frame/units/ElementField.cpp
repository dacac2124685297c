// The element field: a binary64 value to its 23 characters, exactly rounded
// with wide integers, without locale or storage requests.
#include "units/ElementField.hpp"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSignificantDigits = 15;
constexpr std::uint64_t kSmallestDigits = 100000000000000;   // 10^14
constexpr std::uint64_t kDigitsLimit = 1000000000000000;     // 10^15

// A non-negative integer of fixed width, least significant limb first. The
// widest number the field needs is the smallest subnormal times 10^339, just
// under 1190 bits; 40 limbs of 32 bits leave room to spare.
class ExactInteger {
 public:
  explicit ExactInteger(std::uint64_t value) noexcept {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
  }

  void multiplyBy(std::uint32_t factor) noexcept {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    assert(carry == 0);
  }

  // Requires exponent >= 0.
  void multiplyByPowerOfTen(int exponent) noexcept {
    constexpr std::uint32_t kBillion = 1000000000;
    for (; exponent >= 9; exponent -= 9) multiplyBy(kBillion);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 10;
    multiplyBy(rest);
  }

  // Requires 0 <= bits and that no set bit is shifted out.
  void shiftLeft(int bits) noexcept {
    const int limbShift = bits / 32;
    const int bitShift = bits % 32;
    assert(limbShift < kLimbs);
    for (int i = kLimbs - 1; i >= 0; --i) {
      const int from = i - limbShift;
      std::uint64_t moved = from >= 0 ? std::uint64_t{limbs_[from]} << bitShift : 0;
      if (bitShift != 0 && from >= 1) moved |= limbs_[from - 1] >> (32 - bitShift);
      limbs_[i] = static_cast<std::uint32_t>(moved);
    }
  }

  void shiftRightByOne() noexcept {
    for (int i = 0; i < kLimbs; ++i) {
      const std::uint32_t high = i + 1 < kLimbs ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> 1) | (high << 31);
    }
  }

  // Returns <0, 0 or >0 as *this is below, equal to or above `other`.
  int compare(const ExactInteger& other) const noexcept {
    for (int i = kLimbs - 1; i >= 0; --i) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // Requires *this >= other.
  void subtract(const ExactInteger& other) noexcept {
    std::uint32_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
      const std::uint64_t difference = std::uint64_t{limbs_[i]} - other.limbs_[i] - borrow;
      limbs_[i] = static_cast<std::uint32_t>(difference);
      borrow = static_cast<std::uint32_t>(difference >> 63);
    }
    assert(borrow == 0);
  }

 private:
  static constexpr int kLimbs = 40;
  std::uint32_t limbs_[kLimbs] = {};
};

// The finite, non-zero magnitude mantissa * 2^exponent of a binary64 value.
struct BinaryValue {
  std::uint64_t mantissa;
  int exponent;
};

BinaryValue decompose(std::uint64_t bits) noexcept {
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biasedExponent == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), biasedExponent - 1075};
}

// Returns floor(log10(2^e)); requires -1650 <= e <= 1650 (the constant is
// 2^18 * log10(2) rounded down, exact over that range).
int floorLog10OfPowerOfTwo(int e) noexcept {
  assert(e >= -1650 && e <= 1650);
  return (e * 78913) >> 18;
}

// The decimal digits of a value: digits * 10^(exponent - 15), with
// 10^14 <= digits < 10^15.
struct DecimalValue {
  std::uint64_t digits;
  int exponent;
};

// Splits value * 10^(15 - x) into its integer part and the remainder over
// the denominator. Requires the integer part to be below 2^55.
struct ScaledValue {
  std::uint64_t integerPart;
  int halfComparison;  // the remainder compared with one half: <0, 0, >0
};

ScaledValue scaleByPowerOfTen(BinaryValue value, int x) noexcept {
  ExactInteger numerator(value.mantissa);
  ExactInteger denominator(1);
  if (value.exponent >= 0) numerator.shiftLeft(value.exponent);
  else denominator.shiftLeft(-value.exponent);
  const int scale = kSignificantDigits - x;
  if (scale >= 0) numerator.multiplyByPowerOfTen(scale);
  else denominator.multiplyByPowerOfTen(-scale);

  // Binary long division; the quotient has at most 55 bits.
  constexpr int kQuotientBits = 55;
  ExactInteger shifted = denominator;
  shifted.shiftLeft(kQuotientBits - 1);
  std::uint64_t quotient = 0;
  for (int bit = kQuotientBits - 1; bit >= 0; --bit) {
    if (numerator.compare(shifted) >= 0) {
      numerator.subtract(shifted);
      quotient |= std::uint64_t{1} << bit;
    }
    shifted.shiftRightByOne();
  }
  numerator.shiftLeft(1);  // twice the remainder, against the denominator
  return {quotient, numerator.compare(denominator)};
}

// The value rounded to 15 significant digits, half to even.
DecimalValue roundToFieldDigits(BinaryValue value) noexcept {
  const int floorLog2 = value.exponent + (63 - __builtin_clzll(value.mantissa));
  // 10^(x-1) <= value < 10^x holds for this x or the next one up.
  int x = floorLog10OfPowerOfTwo(floorLog2) + 1;
  ScaledValue scaled = scaleByPowerOfTen(value, x);
  if (scaled.integerPart >= kDigitsLimit) {
    ++x;
    scaled = scaleByPowerOfTen(value, x);
  }
  assert(scaled.integerPart >= kSmallestDigits && scaled.integerPart < kDigitsLimit);

  std::uint64_t digits = scaled.integerPart;
  const bool roundUp = scaled.halfComparison > 0 || (scaled.halfComparison == 0 && digits % 2 != 0);
  if (roundUp) ++digits;
  if (digits == kDigitsLimit) {
    digits = kSmallestDigits;
    ++x;
  }
  return {digits, x};
}

void fillRightJustified(const char* text, char field[kElementFieldWidth]) noexcept {
  const int length = static_cast<int>(std::strlen(text));
  std::memset(field, ' ', kElementFieldWidth - length);
  std::memcpy(field + kElementFieldWidth - length, text, length);
}

// Positions 20 to 23 (1-based): "E", the sign and two digits, or the sign and
// three digits when |x| reaches 100.
void writeExponent(int x, char* out) noexcept {
  const char sign = x < 0 ? '-' : '+';
  const int magnitude = x < 0 ? -x : x;
  if (magnitude < 100) {
    out[0] = 'E';
    out[1] = sign;
  } else {
    out[0] = sign;
    out[1] = static_cast<char>('0' + magnitude / 100);
  }
  out[2] = static_cast<char>('0' + magnitude / 10 % 10);
  out[3] = static_cast<char>('0' + magnitude % 10);
}

}  // namespace

// Async-signal-safe.
void formatElementField(double value, char field[kElementFieldWidth]) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
  constexpr std::uint64_t kInfinityBits = std::uint64_t{0x7FF} << 52;

  if (magnitudeBits > kInfinityBits) return fillRightJustified("NaN", field);
  if (magnitudeBits == kInfinityBits) return fillRightJustified(negative ? "-Infinity" : "Infinity", field);

  DecimalValue decimal{0, 0};
  if (magnitudeBits != 0) decimal = roundToFieldDigits(decompose(magnitudeBits));

  field[0] = ' ';
  field[1] = negative && magnitudeBits != 0 ? '-' : ' ';
  field[2] = '0';
  field[3] = '.';
  std::uint64_t digits = decimal.digits;
  for (int i = kSignificantDigits - 1; i >= 0; --i) {
    field[4 + i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  writeExponent(decimal.exponent, field + 4 + kSignificantDigits);
}
