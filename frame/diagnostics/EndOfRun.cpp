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

bool isDebuggerSwitchOn() noexcept {
  return isSwitchOn("FOR__IS_DEBUGGER_PRESENT") || isSwitchOn("FOR_DEBUGGER_IS_PRESENT");
}

FRAME_REPORTING_ROUTINE void endRun(unsigned number, EndBy how) {
  // A failing close on the way out ends the run at once. Any other report
  // that ends it, a fatal signal's among them, closes (or finishes closing)
  // the units still open.
  if (!isReportingCloseFailure()) closeAllUnits();
  if (isDebuggerSwitchOn()) raise(SIGABRT);
  if (how == EndBy::Abort) std::abort();
  // The system keeps the low 8 bits of the status; a number whose low 8 bits
  // are 0 (0, 256, 512, ...) must not end a failed run as a success.
  const int status = (number & 0xFFu) != 0 ? static_cast<int>(number) : EXIT_FAILURE;
  if (activeSignalRecord() != nullptr) _exit(status);
  std::exit(status);
}
