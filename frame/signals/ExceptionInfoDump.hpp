// The raw dump of a fatal signal that FOR_DUMP_EXCEPTION_INFO asks for.
#pragma once

#include <csignal>
#include <ucontext.h>

// Writes the signal's number, its information and the general registers of
// its machine context to standard output, in hexadecimal. Async-signal-safe.
void dumpExceptionInfo(int signal, const siginfo_t& info, const ucontext_t& context) noexcept;
