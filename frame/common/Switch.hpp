// Environment switches: one rule for every switch of the frame.
#pragma once

// True when `value` begins with T, t, Y or y, or consists of decimal digits
// only with a non-zero value. Null, empty, "0", "no", " 1", "1x" and any value
// of 261 characters or more are false. Async-signal-safe.
bool isTrueSetting(const char* value) noexcept;

// isTrueSetting(getenv(name)). Async-signal-safe as far as getenv is.
bool isSwitchOn(const char* name) noexcept;
