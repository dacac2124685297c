/*
 * Checks which texts count as a true setting, first on plain strings and then through a variable
 * set in the test's own environment.
 */
#include "common/Switch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A leading t or y in either case is enough, whatever follows, so "yfalse" is on. Otherwise the
// value must be all digits with one that is not zero: "007" is on, "000" and "1x" are off.
TEST(SwitchTest, TrueSettingRule) {
  // These pin the length limit: 260 characters still count, though as a number they would overflow
  // any built-in integer, and 261 are off despite the leading y.
  const std::string longest(260, '1');
  const std::string tooLong(261, 'y');
  const struct {
    const char* value;
    bool on;
  } cases[] = {
      {"1", true},      {"42", true},    {"007", true},    {"T", true},     {"true", true},
      {"t", true},      {"Yes", true},   {"y", true},      {"yfalse", true}, {"Ten", true},
      {nullptr, false}, {"", false},     {"0", false},     {"000", false},  {"no", false},
      {"false", false}, {"N", false},    {" 1", false},    {"1x", false},   {"-1", false},
      {"+1", false},    {"1 ", false},   {"on", false},
      {longest.c_str(), true},           {tooLong.c_str(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTrueSetting(c.value), c.on) << (c.value != nullptr ? c.value : "(unset)");
  }
}

TEST(SwitchTest, SwitchReadsTheEnvironment) {
  setenv("DIAGNOSTICS_TEST_SWITCH", "y", 1);
  EXPECT_TRUE(isSwitchOn("DIAGNOSTICS_TEST_SWITCH"));
  setenv("DIAGNOSTICS_TEST_SWITCH", "no", 1);
  EXPECT_FALSE(isSwitchOn("DIAGNOSTICS_TEST_SWITCH"));
  unsetenv("DIAGNOSTICS_TEST_SWITCH");
  EXPECT_FALSE(isSwitchOn("DIAGNOSTICS_TEST_SWITCH"));
}

}  // namespace
