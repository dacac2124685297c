// The stack the fatal-signal handler runs on, so that it can still report a
// fault when the normal stack is exhausted.
#pragma once

#include <cstddef>

inline constexpr std::size_t kAlternateStackBytes = 81920;

// Installs the static alternate stack for the calling thread.
void installAlternateStack() noexcept;

// Removes it again, if installAlternateStack installed it.
void removeAlternateStack() noexcept;
