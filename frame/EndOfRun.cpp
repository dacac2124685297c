/*
 * Closes the units, then ends the process through SIGABRT, abort, _exit or exit, chosen in that
 * order by the debugger switches, the caller's EndBy and the active signal record.
 */
#include "EndOfRun.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "SignalRecord.hpp"
#include "Switch.hpp"
#include "Traceback.hpp"
#include "Units.hpp"

namespace {
volatile sig_atomic_t closingUnits = 0;
}

bool isDebuggerSwitchOn() noexcept {
  return isSwitchOn("FOR__IS_DEBUGGER_PRESENT") || isSwitchOn("FOR_DEBUGGER_IS_PRESENT");
}

FRAME_REPORTING_ROUTINE void endRun(unsigned number, EndBy how) {
  if (closingUnits == 0) {
    // Set before the call, so an endRun reached while units are closing does not start closing
    // them again.
    closingUnits = 1;
    closeAllUnits();
  }
  if (isDebuggerSwitchOn()) raise(SIGABRT);
  if (how == EndBy::Abort) std::abort();
  const int status = static_cast<int>(number);
  // exit runs atexit handlers and static destructors, which are not async-signal-safe; _exit skips
  // them.
  if (activeSignalRecord() != nullptr) _exit(status);
  std::exit(status);
}
