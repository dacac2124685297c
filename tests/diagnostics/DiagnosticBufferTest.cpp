/*
 * Checks a text buffer laid over a caller's array: each test appends to it and compares exactly
 * what data() and size() give back.
 */
#include "common/DiagnosticBuffer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

std::string contentOf(const DiagnosticBuffer& buffer) { return {buffer.data(), buffer.size()}; }

// LLONG_MIN is the awkward case: its magnitude does not fit in long long, so plain negation before
// taking the digits would overflow.
TEST(DiagnosticBufferTest, DecimalDigitsCoverTheWholeRange) {
  const struct {
    long long value;
    const char* text;
  } cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {2000, "2000"}, {LLONG_MAX, "9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    char storage[32];
    DiagnosticBuffer buffer(storage, sizeof storage);
    buffer.appendDecimal(c.value);
    EXPECT_EQ(contentOf(buffer), c.text) << c.value;
  }
  char storage[32];
  DiagnosticBuffer buffer(storage, sizeof storage);
  buffer.appendUnsigned(ULLONG_MAX);
  EXPECT_EQ(contentOf(buffer), "18446744073709551615");
}

TEST(DiagnosticBufferTest, HexDigitsKeepLeadingZerosAndCase) {
  char storage[64];
  DiagnosticBuffer buffer(storage, sizeof storage);
  buffer.appendHex(0x29, 8, false);
  buffer.append(' ');
  buffer.appendHex(UINT64_C(0x00005648F6A78E5A), 16, true);
  buffer.append(' ');
  buffer.appendHex(UINT64_C(0xFFFFFFFFFFFFFFFF), 16, false);
  EXPECT_EQ(contentOf(buffer), "00000029 00005648F6A78E5A ffffffffffffffff");
}

TEST(DiagnosticBufferTest, CutsAtTheRoomAndKeepsTheReservedTail) {
  char storage[10];
  DiagnosticBuffer buffer(storage, sizeof storage);
  // Four of the ten bytes are held back, so appends have room for six: "abcd" fits, and "efghij"
  // is cut after "ef".
  buffer.reserveTail(4);
  buffer.append("abcd");
  EXPECT_FALSE(buffer.overflowed());
  buffer.append("efghij");
  EXPECT_TRUE(buffer.overflowed());
  EXPECT_EQ(contentOf(buffer), "abcdef");
  buffer.appendDecimal(12345);
  EXPECT_EQ(contentOf(buffer), "abcdef");
  // Giving the four bytes back makes appending work again after an overflow: "0123" fills the
  // array to ten, and "456" is dropped.
  buffer.releaseTail();
  buffer.append("0123456");
  EXPECT_EQ(contentOf(buffer), "abcdef0123");
}

}  // namespace
