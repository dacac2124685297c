// The record of the fatal signal being reported: what the traceback reads.
#pragma once

#include <csignal>
#include <ucontext.h>

struct SignalRecord {
  int signal;
  siginfo_t info;
  ucontext_t context;
};

// The record of the signal being reported, or null when none is. Set by the
// fatal-signal handler around its diagnostic. Async-signal-safe.
const SignalRecord* activeSignalRecord() noexcept;
void setActiveSignalRecord(const SignalRecord* record) noexcept;
