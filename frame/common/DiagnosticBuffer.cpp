// The appends of the fixed diagnostic buffer: text, repeated characters and
// hand-written decimal and hexadecimal digits, all async-signal-safe.
#include "common/DiagnosticBuffer.hpp"

#include <cstring>

DiagnosticBuffer::DiagnosticBuffer(char* storage, std::size_t capacity) noexcept
    : storage_(storage), capacity_(capacity), limit_(capacity) {}

// Async-signal-safe.
void DiagnosticBuffer::append(char c) noexcept { append(&c, 1); }

// Async-signal-safe.
void DiagnosticBuffer::append(const char* text) noexcept {
  if (text != nullptr) append(text, std::strlen(text));
}

// Async-signal-safe.
void DiagnosticBuffer::append(const char* bytes, std::size_t count) noexcept {
  // reserveTail can lower limit_ below what is already written, and the unsigned subtraction would
  // then wrap to a huge room. With capacity 100 and size 95, reserveTail(10) sets the limit to 90
  // and the room is 0.
  const std::size_t room = size_ < limit_ ? limit_ - size_ : 0;
  if (count > room) {
    count = room;
    // Stays set from here on; releaseTail gives the room back but does not clear it.
    overflowed_ = true;
  }
  std::memcpy(storage_ + size_, bytes, count);
  size_ += count;
}

// Async-signal-safe.
void DiagnosticBuffer::appendRepeated(char c, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) append(c);
}

// Async-signal-safe.
void DiagnosticBuffer::appendDecimal(long long value) noexcept {
  if (value < 0) {
    append('-');
    // Negating in unsigned arithmetic keeps the most negative value exact.
    appendUnsigned(0ULL - static_cast<unsigned long long>(value));
  } else {
    appendUnsigned(static_cast<unsigned long long>(value));
  }
}

// Async-signal-safe.
void DiagnosticBuffer::appendUnsigned(unsigned long long value) noexcept {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615.
  char digits[20];
  std::size_t count = 0;
  // Digits come out lowest first, so they are stored from the end backwards: 407 puts 7, 0 and 4
  // at indices 19, 18 and 17, and the append starts at 17. Testing after the first pass lets zero
  // yield one digit.
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  append(digits + sizeof digits - count, count);
}

// Async-signal-safe.
void DiagnosticBuffer::appendHex(std::uint64_t value, int digits, bool upperCase) noexcept {
  const char* symbols = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[16];
  // The clamp keeps the index within text. Digits beyond the width are dropped from the top: 0x1A3
  // with two digits gives A3.
  if (digits < 1) digits = 1;
  if (digits > 16) digits = 16;
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = symbols[value & 0xF];
    value >>= 4;
  }
  append(text, static_cast<std::size_t>(digits));
}

// Async-signal-safe.
void DiagnosticBuffer::reserveTail(std::size_t bytes) noexcept {
  // A reserve as large as the capacity or larger leaves no room at all, instead of wrapping below
  // zero.
  limit_ = bytes < capacity_ ? capacity_ - bytes : 0;
}

// Async-signal-safe.
void DiagnosticBuffer::releaseTail() noexcept { limit_ = capacity_; }
