// onFatalSignal: the table of signals and their messages, the re-entry guard,
// signals held back during storage requests, and the end of the run.
#include "signals/FatalSignal.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/Switch.hpp"
#include "diagnostics/Diagnostics.hpp"
#include "diagnostics/Storage.hpp"
#include "signals/ExceptionInfoDump.hpp"
#include "traceback/SignalRecord.hpp"
#include "units/Units.hpp"

namespace {

// What picks the message beside the signal itself.
enum class Cause {
  Any,
  FaultCode,         // the si_code of a fault raised by the processor
  BoundInstruction,  // a fault whose instruction begins with the BOUND opcode
};

struct SignalMessage {
  int signal;
  Cause cause;
  int code;
  unsigned message;
  const char* value;  // for the message's one placeholder, or null
};

// The first entry that matches is taken: each signal's specific causes stand
// before its catch-all.
constexpr SignalMessage kSignalMessages[] = {
    {SIGSEGV, Cause::BoundInstruction, 0, 154, nullptr},
    {SIGSEGV, Cause::Any, 0, 174, "segmentation fault occurred"},
    {SIGILL, Cause::Any, 0, 168, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_INTDIV, 71, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_INTOVF, 70, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_FLTDIV, 73, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_FLTOVF, 72, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_FLTUND, 74, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_FLTRES, 140, nullptr},
    {SIGFPE, Cause::FaultCode, FPE_FLTINV, 65, nullptr},
    {SIGFPE, Cause::Any, 0, 75, nullptr},
    {SIGABRT, Cause::Any, 0, 76, nullptr},
    {SIGQUIT, Cause::Any, 0, 79, nullptr},
    {SIGTERM, Cause::Any, 0, 78, nullptr},
    {SIGINT, Cause::Any, 0, 69, nullptr},
};

// A segmentation fault while another signal is reported is always this one.
constexpr const SignalMessage& kSegmentationFault = kSignalMessages[1];
static_assert(kSegmentationFault.signal == SIGSEGV && kSegmentationFault.message == 174);

constexpr unsigned char kBoundOpcode = 0x62;
constexpr int kInterruptedStatus = 1;

volatile sig_atomic_t reporting = 0;
volatile sig_atomic_t reportingNestedFault = 0;
// Static, so that reporting a signal needs no storage request: one record for
// the signal being reported, one for a segmentation fault during its report.
SignalRecord records[2];

// Raised by the processor for the instruction at the context's RIP, as
// opposed to sent by kill, raise or abort. Async-signal-safe.
bool isProcessorFault(const siginfo_t& info) { return info.si_code > 0; }

// Async-signal-safe.
const void* instructionAddress(const ucontext_t& context) {
  return reinterpret_cast<const void*>(context.uc_mcontext.gregs[REG_RIP]);
}

// Async-signal-safe.
int readByteThroughPipe(const void* address) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  unsigned char byte = 0;
  int result = -1;
  if (write(ends[1], address, 1) == 1 && read(ends[0], &byte, 1) == 1) result = byte;
  close(ends[0]);
  close(ends[1]);
  return result;
}

// The byte at `address`, or -1 when it cannot be read. The kernel does the
// reading, so an unmapped address fails softly instead of faulting again
// inside the handler. Async-signal-safe.
int readCodeByte(const void* address) {
  unsigned char byte = 0;
  iovec local{&byte, 1};
  iovec remote{const_cast<void*>(address), 1};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1) return byte;
  if (errno != ENOSYS && errno != EPERM) return -1;
  return readByteThroughPipe(address);
}

// Async-signal-safe.
bool matches(const SignalMessage& entry, int signal, const siginfo_t& info,
             const ucontext_t& context) {
  if (entry.signal != signal) return false;
  switch (entry.cause) {
    case Cause::Any:
      return true;
    case Cause::FaultCode:
      return isProcessorFault(info) && info.si_code == entry.code;
    case Cause::BoundInstruction:
      return isProcessorFault(info) && readCodeByte(instructionAddress(context)) == kBoundOpcode;
  }
  return false;
}

// Async-signal-safe.
const SignalMessage* messageFor(int signal, const siginfo_t& info, const ucontext_t& context) {
  for (const SignalMessage& entry : kSignalMessages)
    if (matches(entry, signal, info, context)) return &entry;
  return nullptr;
}

// Async-signal-safe.
void setDisposition(int signal, void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Async-signal-safe.
[[noreturn]] void abortWithDefaultAction() {
  setDisposition(SIGABRT, SIG_DFL);
  sigset_t abortOnly;
  sigemptyset(&abortOnly);
  sigaddset(&abortOnly, SIGABRT);
  sigprocmask(SIG_UNBLOCK, &abortOnly, nullptr);
  abort();
}

// Issues the entry's message with `record` active for the traceback. Returns
// only for a message below severe. Async-signal-safe.
void issue(const SignalMessage& entry, SignalRecord& record, int signal, const siginfo_t& info,
           const ucontext_t& context) {
  record.signal = signal;
  record.info = info;
  record.context = context;
  setActiveSignalRecord(&record);
  if (entry.value != nullptr)
    reportDiagnostic(entry.message, entry.value);
  else
    reportDiagnostic(entry.message);
}

// The end after a message of error severity. Async-signal-safe.
[[noreturn]] void endAfterError(int signal) {
  closeAllUnits();
  setActiveSignalRecord(nullptr);
  if (signal == SIGINT || signal == SIGTERM) _exit(kInterruptedStatus);
  abortWithDefaultAction();
}

// Async-signal-safe.
[[noreturn]] void report(int signal, const siginfo_t& info, const ucontext_t& context) {
  if (isSwitchOn("FOR_DUMP_EXCEPTION_INFO")) dumpExceptionInfo(signal, info, context);
  const SignalMessage* entry = messageFor(signal, info, context);
  if (entry == nullptr) {
    // Not a signal this handler is installed for: let it do what it would.
    setDisposition(signal, SIG_DFL);
    raise(signal);
    abortWithDefaultAction();
  }
  // Ignored while reported, so that an abort on the way out of the
  // diagnostic ends the process instead of coming back here.
  if (signal == SIGABRT) setDisposition(SIGABRT, SIG_IGN);
  issue(*entry, records[0], signal, info, context);
  endAfterError(signal);
}

// A signal while another one is reported: a segmentation fault ends the run
// with its own message (a further one at once), a processor fault of another
// kind takes its default action, since returning would only repeat the
// faulting instruction; anything else is dropped. Async-signal-safe.
void handleWhileReporting(int signal, const siginfo_t& info, const ucontext_t& context) {
  if (signal == SIGSEGV) {
    if (reportingNestedFault != 0) _exit(static_cast<int>(kSegmentationFault.message));
    reportingNestedFault = 1;
    issue(kSegmentationFault, records[1], signal, info, context);
    _exit(static_cast<int>(kSegmentationFault.message));
  }
  if (isProcessorFault(info)) setDisposition(signal, SIG_DFL);
}

}  // namespace

// Async-signal-safe.
void onFatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const ucontext_t& machine = *static_cast<const ucontext_t*>(context);
  if (reporting != 0) {
    handleWhileReporting(signal, *info, machine);
  } else if (!holdBackSignal(signal, isProcessorFault(*info) ? instructionAddress(machine) : nullptr)) {
    reporting = 1;
    report(signal, *info, machine);
  }
  errno = savedErrno;
}
