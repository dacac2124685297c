// The way out of the run after a diagnostic that ends it.
#pragma once

enum class EndBy { Exit, Abort };

// Closes every unit still open (unless the diagnostic is that of a failing
// close on the way out, which ends the run at once), raises SIGABRT when the debugger switch is on, then
// exits with `number` as the status (the system keeps its low 8 bits; a
// number that would leave 0 gives 1) or aborts. Inside a fatal-signal report the exit is _exit, which runs no
// exit handlers on a process whose state is in doubt.
[[noreturn]] void endRun(unsigned number, EndBy how);

// True when FOR__IS_DEBUGGER_PRESENT or FOR_DEBUGGER_IS_PRESENT is on.
// Async-signal-safe as far as getenv is.
bool isDebuggerSwitchOn() noexcept;
