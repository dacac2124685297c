// The stack walk of a traceback and its short and long layouts, leaving out
// the frames of the reporting routines.
#include "traceback/Traceback.hpp"

#include <unwind.h>

#include <csetjmp>
#include <cstdint>
#include <csignal>
#include <cstring>

#include "common/Switch.hpp"
#include "traceback/FrameSymbols.hpp"
#include "traceback/LoadedImages.hpp"

// The linker marks the bounds of the section of the reporting routines.
extern "C" const char __start_frame_reporting[] __attribute__((visibility("hidden")));
extern "C" const char __stop_frame_reporting[] __attribute__((visibility("hidden")));

namespace {

constexpr char kShortHeader[] =
    "Image              PC                Routine            Line        Source             \n";
static_assert(sizeof kShortHeader - 1 == 88, "the traceback header line is 88 bytes");
constexpr char kLongHeader[] = "\n\nTraceback symbolic or hex stack dump follows:\n\n";
constexpr char kOverflowNotice[] = "\nStack trace buffer overflow; further frames not shown.\n";
constexpr char kStoppedNotice[] = "\nStack trace terminated abnormally.\n";
static_assert(sizeof kOverflowNotice - 1 == kTracebackNoticeRoom,
              "the room kept for the closing notice is the overflow notice's length");
static_assert(sizeof kStoppedNotice <= sizeof kOverflowNotice,
              "the room kept for the overflow notice must hold either notice");

constexpr std::size_t kImageWidth = 17;
constexpr std::size_t kRoutineWidth = 17;
constexpr std::size_t kLineWidth = 10;
constexpr char kUnknown[] = "Unknown";

struct Walk {
  DiagnosticBuffer& buffer;
  bool longForm;
  bool seenReportingFrame = false;
  unsigned frameNumber = 0;
};

// Async-signal-safe.
void appendColumn(DiagnosticBuffer& buffer, const char* text, std::size_t width) noexcept {
  const std::size_t length = std::strlen(text);
  buffer.append(text, length < width ? length : width);
  if (length < width) buffer.appendRepeated(' ', width - length);
}

// Async-signal-safe.
void appendRightAligned(DiagnosticBuffer& buffer, const char* text, std::size_t width) noexcept {
  const std::size_t length = std::strlen(text);
  if (length < width) buffer.appendRepeated(' ', width - length);
  buffer.append(text, length);
}

// The line number in decimal, or "Unknown" for an unnamed frame.
// Async-signal-safe.
const char* lineText(const FrameDescription& frame, char (&digits)[24]) noexcept {
  if (frame.routine == nullptr) return kUnknown;
  DiagnosticBuffer text(digits, sizeof digits - 1);
  text.appendDecimal(frame.line);
  digits[text.size()] = '\0';
  return digits;
}

// Async-signal-safe.
const char* baseName(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Async-signal-safe.
void appendShortFrame(DiagnosticBuffer& buffer, std::uintptr_t pc, const FrameDescription& frame) noexcept {
  const bool named = frame.routine != nullptr;
  char digits[24];
  appendColumn(buffer, frame.image, kImageWidth);
  buffer.append("  ");
  buffer.appendHex(pc, 16, true);
  buffer.append("  ");
  appendColumn(buffer, named ? frame.routine : kUnknown, kRoutineWidth);
  buffer.append("  ");
  appendRightAligned(buffer, lineText(frame, digits), kLineWidth);
  buffer.append("  ");
  buffer.append(named ? baseName(frame.sourceFile) : kUnknown);
  buffer.append('\n');
}

// Async-signal-safe.
void appendLongFrame(DiagnosticBuffer& buffer, unsigned number, std::uintptr_t pc,
                     const FrameDescription& frame) noexcept {
  const bool named = frame.routine != nullptr;
  char digits[24];
  buffer.append("--------- Frame # ");
  buffer.appendUnsigned(number);
  buffer.append(" ---------------------------------------\n\nImage:         ");
  buffer.append(frame.image);
  buffer.append("\nPC:            0x");
  buffer.appendHex(pc, 16, false);
  buffer.append("\nRoutine name:  ");
  buffer.append(named ? frame.routine : kUnknown);
  buffer.append("\nSource file:   ");
  buffer.append(named ? frame.sourceFile : kUnknown);
  buffer.append("\nLine number:   ");
  buffer.append(lineText(frame, digits));
  buffer.append("\n\n");
}

struct RegisterName {
  const char* name;
  int index;
};

constexpr RegisterName kRegisters[] = {
    {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
    {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}, {"R8", REG_R8},   {"R9", REG_R9},
    {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14},
    {"R15", REG_R15}, {"RIP", REG_RIP}, {"EFL", REG_EFL}, {"ERR", REG_ERR}, {"TRP", REG_TRAPNO},
};
constexpr int kRegistersPerLine = 4;

// The general registers of the signal's machine context, four to a line.
// Async-signal-safe.
void appendRegisterDump(DiagnosticBuffer& buffer, const ucontext_t& context) noexcept {
  buffer.append("\nRegister dump of the signal's machine context:\n");
  int column = 0;
  for (const RegisterName& reg : kRegisters) {
    appendColumn(buffer, reg.name, 3);
    buffer.append(": 0x");
    buffer.appendHex(static_cast<std::uint64_t>(context.uc_mcontext.gregs[reg.index]), 16, false);
    buffer.append(++column % kRegistersPerLine == 0 ? "\n" : "   ");
  }
  if (column % kRegistersPerLine != 0) buffer.append('\n');
}

// True for an address inside a routine marked FRAME_REPORTING_ROUTINE.
// Async-signal-safe.
bool isReportingCode(std::uintptr_t address) noexcept {
  return address >= reinterpret_cast<std::uintptr_t>(__start_frame_reporting) &&
         address < reinterpret_cast<std::uintptr_t>(__stop_frame_reporting);
}

// Called by the unwinder for each frame, innermost first. The frames of the
// reporting routines, and any before them, are passed over.
// Async-signal-safe.
_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* data) noexcept {
  Walk& walk = *static_cast<Walk*>(data);
  int atInstruction = 0;
  const std::uintptr_t pc = _Unwind_GetIPInfo(context, &atInstruction);
  if (pc == 0) return _URC_END_OF_STACK;
  // A return address may lie past the end of the calling routine; the call
  // instruction before it is what the frame is executing.
  const std::uintptr_t inside = atInstruction != 0 ? pc : pc - 1;
  // Reporting frames lie outward too when one diagnostic ends the run by an
  // abort that the fatal-signal handler reports again.
  const bool reporting = isReportingCode(inside);
  walk.seenReportingFrame = walk.seenReportingFrame || reporting;
  if (reporting || !walk.seenReportingFrame) return _URC_NO_REASON;
  const FrameDescription frame = describeFrame(inside);
  if (walk.longForm) appendLongFrame(walk.buffer, walk.frameNumber, pc, frame);
  else appendShortFrame(walk.buffer, pc, frame);
  ++walk.frameNumber;
  return walk.buffer.overflowed() ? _URC_END_OF_STACK : _URC_NO_REASON;
}

sigjmp_buf stopPoint;
struct sigaction previousActions[NSIG];
bool replaced[NSIG];
sigset_t maskBeforeWalk;
// Set only while the unwinder runs: a signal then stops the walk.
volatile sig_atomic_t walking = 0;

// A signal that reaches this handler outside the walk proper, just before or
// just after it, is taken as one during the walk is (it is not passed on),
// but it stops nothing: the traceback stays as it would be without it. Those
// that arrive while the stop handlers are put in place are dropped the same
// way (dropSignalsOfTheExchange); those that arrive while the previous
// handlers are put back reach them afterwards, as after the traceback.
// Async-signal-safe.
void stopWalk(int) noexcept {
  if (walking == 0) return;
  walking = 0;
  siglongjmp(stopPoint, 1);
}

// Async-signal-safe.
void blockEverySignal(sigset_t* previousMask) noexcept {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, previousMask);
}

// Async-signal-safe.
template <typename Change>
void forEverySignal(Change change) noexcept {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) change(signal);
  }
}

// Drops the signals that arrived while every signal was blocked for the
// exchange (ignoring a pending signal discards it); those the caller had
// blocked before stay pending. Async-signal-safe.
void dropSignalsOfTheExchange(const struct sigaction& stop) noexcept {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  forEverySignal([&](int signal) {
    if (sigismember(&pending, signal) != 1 || sigismember(&maskBeforeWalk, signal) == 1) return;
    sigaction(signal, &ignore, nullptr);
    sigaction(signal, &stop, nullptr);
  });
}

// Exchanges every handler for the one that stops the walk, with every signal
// blocked so that none arrives while they are half exchanged.
// Async-signal-safe.
void installStopHandlers() noexcept {
  blockEverySignal(&maskBeforeWalk);
  struct sigaction stop {};
  stop.sa_handler = stopWalk;
  stop.sa_flags = SA_ONSTACK;
  sigemptyset(&stop.sa_mask);
  forEverySignal([&](int signal) {
    replaced[signal] = sigaction(signal, &stop, &previousActions[signal]) == 0;
  });
  dropSignalsOfTheExchange(stop);
  walking = 1;
  sigprocmask(SIG_SETMASK, &maskBeforeWalk, nullptr);
}

// Async-signal-safe.
void restorePreviousHandlers() noexcept {
  walking = 0;
  blockEverySignal(nullptr);
  forEverySignal([](int signal) {
    if (replaced[signal]) sigaction(signal, &previousActions[signal], nullptr);
    replaced[signal] = false;
  });
  sigprocmask(SIG_SETMASK, &maskBeforeWalk, nullptr);
}

// Walks the stack with every signal caught; false when a signal stopped the
// walk. The jump point is set before the first stop handler is in place.
// Async-signal-safe.
FRAME_REPORTING_ROUTINE bool walkStack(Walk& walk) noexcept {
  if (sigsetjmp(stopPoint, 0) != 0) {
    restorePreviousHandlers();
    return false;
  }
  installStopHandlers();
  _Unwind_Backtrace(visitFrame, &walk);
  restorePreviousHandlers();
  return true;
}

}  // namespace

void recordTracebackImages() noexcept { recordLoadedImages(); }

void prepareTraceback() noexcept { prepareFrameSymbols(); }

// Async-signal-safe when `record` is given, as it is inside the fatal-signal
// handler; without one the images are recorded first if start-up has not.
FRAME_REPORTING_ROUTINE void appendTraceback(DiagnosticBuffer& buffer, const SignalRecord* record) noexcept {
  if (record == nullptr && !loadedImagesRecorded()) recordLoadedImages();
  Walk walk{buffer, isSwitchOn("FOR_ENABLE_VERBOSE_STACK_TRACE") || isSwitchOn("TBK_ENABLE_VERBOSE_STACK_TRACE")};
  buffer.reserveTail(kTracebackNoticeRoom);
  if (walk.longForm) {
    if (record != nullptr) appendRegisterDump(buffer, record->context);
    buffer.append(kLongHeader);
  } else {
    buffer.append(kShortHeader);
  }
  const bool completed = buffer.overflowed() || walkStack(walk);
  buffer.releaseTail();
  if (buffer.overflowed()) buffer.append(kOverflowNotice);
  else if (!completed) buffer.append(kStoppedNotice);
}
