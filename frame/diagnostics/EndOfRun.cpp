// The ending path of a diagnostic: every open unit closed once, then exit or
// abort.
#include "diagnostics/EndOfRun.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "common/Switch.hpp"
#include "traceback/SignalRecord.hpp"
#include "traceback/Traceback.hpp"
#include "units/Units.hpp"

namespace {
volatile sig_atomic_t closingUnits = 0;
}

bool isDebuggerSwitchOn() noexcept {
  return isSwitchOn("FOR__IS_DEBUGGER_PRESENT") || isSwitchOn("FOR_DEBUGGER_IS_PRESENT");
}

FRAME_REPORTING_ROUTINE void endRun(unsigned number, EndBy how) {
  if (closingUnits == 0) {
    closingUnits = 1;
    closeAllUnits();
  }
  if (isDebuggerSwitchOn()) raise(SIGABRT);
  if (how == EndBy::Abort) std::abort();
  // The system keeps the low 8 bits of the status; a number whose low 8 bits
  // are 0 (0, 256, 512, ...) must not end a failed run as a success.
  const int status = (number & 0xFFu) != 0 ? static_cast<int>(number) : EXIT_FAILURE;
  if (activeSignalRecord() != nullptr) _exit(status);
  std::exit(status);
}
