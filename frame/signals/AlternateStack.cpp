// The static alternate stack and its installation and removal.
#include "signals/AlternateStack.hpp"

#include <csignal>

namespace {
alignas(64) char alternateStack[kAlternateStackBytes];
bool installed = false;
}  // namespace

void installAlternateStack() noexcept {
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  // Remembered so that removal disables a stack only if this call succeeded.
  installed = sigaltstack(&stack, nullptr) == 0;
}

void removeAlternateStack() noexcept {
  if (!installed) return;
  stack_t stack{};
  stack.ss_flags = SS_DISABLE;
  // The kernel refuses this while the thread runs on the alternate stack; the flag then stays set.
  if (sigaltstack(&stack, nullptr) == 0) installed = false;
}
