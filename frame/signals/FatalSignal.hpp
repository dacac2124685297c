// The handler that turns a fatal signal into a diagnostic and a defined end
// of the run. Installed at start-up for SIGFPE, SIGILL, SIGSEGV, SIGABRT,
// SIGTERM, SIGQUIT and SIGINT, on the alternate stack.
#pragma once

#include <csignal>

// Reports `signal` by its message and ends the run: exit status 1 after
// SIGINT and SIGTERM, the message number after a severe message, death by
// SIGABRT otherwise. Returns only when the signal is held back by a storage
// request in progress, or arrives while another one is being reported.
// Async-signal-safe.
void onFatalSignal(int signal, siginfo_t* info, void* context);
