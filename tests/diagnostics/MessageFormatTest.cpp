/*
 * Checks the printf-like formatter and the test of whether two texts take the same arguments:
 * formatted() renders through a DiagnosticBuffer into a string, while takeSameArguments() is asked
 * directly about pairs.
 */
#include "diagnostics/MessageFormat.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Arguments are taken by value, so a string literal arrives as a const char*. Results must stay
// within the 256 bytes of storage.
template <typename... Arguments>
std::string formatted(const char* format, Arguments... arguments) {
  char storage[256];
  DiagnosticBuffer buffer(storage, sizeof storage);
  appendFormatted(buffer, format, arguments...);
  return {buffer.data(), buffer.size()};
}

TEST(MessageFormatTest, FillsEachPlaceholderInOrder) {
  EXPECT_EQ(formatted("permission to access file denied, unit %d, file %s", 2000, "/run/Slater_old.dat"),
            "permission to access file denied, unit 2000, file /run/Slater_old.dat");
  EXPECT_EQ(formatted("forrtl: severe (%i): ", 603), "forrtl: severe (603): ");
  EXPECT_EQ(formatted("%d %i", INT_MIN, -7), "-2147483648 -7");
  EXPECT_EQ(formatted("size %ld, %li", LONG_MAX, -1L), "size 9223372036854775807, -1");
  EXPECT_EQ(formatted("SIGSEGV, %s", "segmentation fault occurred"), "SIGSEGV, segmentation fault occurred");
}

TEST(MessageFormatTest, CountedStringsStopAtTheCountOrTheEnd) {
  EXPECT_EQ(formatted("[%.*s]", 3, "abcdef"), "[abc]");
  EXPECT_EQ(formatted("[%.*s]", 10, "ab"), "[ab]");
  EXPECT_EQ(formatted("[%.*s]", 0, "ab"), "[]");
  EXPECT_EQ(formatted("[%.*s]", -1, "abc"), "[abc]");  // as printf: no precision
}

TEST(MessageFormatTest, LeavesOtherTextAsItStands) {
  EXPECT_EQ(formatted("Message not found"), "Message not found");
  EXPECT_EQ(formatted("100%% done"), "100% done");
  EXPECT_EQ(formatted("%x %5d %", 1), "%x %5d %");  // unknown forms take no argument
  // The cast matters: a bare nullptr would be deduced as nullptr_t and not as a string pointer.
  EXPECT_EQ(formatted("%s!", static_cast<const char*>(nullptr)), "(null)!");
}

// Number, order and type of the arguments must agree, while the words around them are free. "%d"
// and "%i" are equal, "%ld" and "%d" are not, "%%" takes nothing, and "%.*s" differs from "%s"
// because it takes an int for the count as well.
TEST(MessageFormatTest, ComparesTheArgumentsTwoTextsTake) {
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"unit %d, file %s", "Einheit %i, Datei %s", true},
      {"unit %d, file %s", "Datei %s, Einheit %d", false},
      {"unit %d, file %s", "Einheit %d", false},
      {"insufficient virtual memory", "100%% voll", true},
      {"insufficient virtual memory", "%s", false},
      {"%ld", "%d", false},
      {"%.*s", "%s", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(takeSameArguments(c.first, c.second), c.same) << c.first << " | " << c.second;
}

}  // namespace
