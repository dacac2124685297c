// The one rule that reads an environment variable as a switch.
#include "common/Switch.hpp"

#include <cstdlib>

namespace {
constexpr int kLongestSetting = 260;
}

bool isTrueSetting(const char* value) noexcept {
  if (value == nullptr || value[0] == '\0') return false;
  int length = 0;
  bool allDigits = true;
  bool nonZero = false;
  for (; value[length] != '\0'; ++length) {
    // Exactly 260 characters still pass. The check comes before the first-letter test, so a longer
    // value is false even when it begins with T.
    if (length >= kLongestSetting) return false;
    const char c = value[length];
    if (c < '0' || c > '9') allDigits = false;
    else if (c != '0') nonZero = true;
  }
  const char first = value[0];
  if (first == 'T' || first == 't' || first == 'Y' || first == 'y') return true;
  // The value is never converted, so long digit strings cannot overflow: "007" is true, "000"
  // false.
  return allDigits && nonZero;
}

bool isSwitchOn(const char* name) noexcept { return isTrueSetting(std::getenv(name)); }
