// reportDiagnostic and reportIoFailure: the reporting switches, the message
// line, the traceback, the log file and FORT0, one write, and the end of the
// run that the severity asks for.
#include "diagnostics/Diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/DiagnosticBuffer.hpp"
#include "common/Switch.hpp"
#include "common/SystemCalls.hpp"
#include "diagnostics/Catalogue.hpp"
#include "diagnostics/EndOfRun.hpp"
#include "diagnostics/MessageFormat.hpp"
#include "diagnostics/Storage.hpp"
#include "diagnostics/TranslatedCatalogue.hpp"
#include "traceback/SignalRecord.hpp"
#include "traceback/Traceback.hpp"

namespace {

constexpr int kStandardError = 2;
constexpr std::size_t kLongestFileName = 260;

struct Switches {
  bool debugger;
  bool tracebackForced;
  bool tracebackSuppressed;
};

// Async-signal-safe as far as getenv is.
Switches readSwitches() noexcept {
  Switches switches{};
  switches.debugger = isDebuggerSwitchOn();
  switches.tracebackForced = isSwitchOn("FOR_FORCE_STACK_TRACE");
  switches.tracebackSuppressed =
      !switches.tracebackForced && (switches.debugger || isSwitchOn("FOR_DISABLE_STACK_TRACE"));
  return switches;
}

// The file named by `variable`, when it is set to 1 to 260 characters.
// Async-signal-safe as far as getenv is.
const char* fileNameSetting(const char* variable) noexcept {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] == '\0' || std::strlen(value) > kLongestFileName) return nullptr;
  return value;
}

std::atomic<bool> translationLookedUp{false};
std::atomic<bool> standardErrorSettled{false};

// Once per run, at the first diagnostic, which may be issued by the
// fatal-signal handler. Async-signal-safe as far as getenv is.
void lookUpTranslationOnce() noexcept {
  if (!translationLookedUp.exchange(true)) openTranslatedCatalogue();
}

// Once per run, at the first diagnostic: FORT0 takes standard error over, for
// this diagnostic and all later output of the process; a fifo without a
// reader leaves standard error as it is. Async-signal-safe.
void redirectStandardErrorOnce() noexcept {
  if (standardErrorSettled.exchange(true)) return;
  const char* path = fileNameSetting("FORT0");
  int descriptor = -1;
  if (path == nullptr || openWithoutWaiting(path, O_WRONLY | O_CREAT | O_APPEND, 0666, descriptor) != 0) return;
  if (descriptor != kStandardError) {
    dup2(descriptor, kStandardError);
    closeFile(descriptor);
  }
}

// Async-signal-safe.
void writeNoBufferNotice(unsigned number) noexcept {
  char storage[128];
  DiagnosticBuffer notice(storage, sizeof storage);
  notice.append("forrtl: no buffer available for message ");
  notice.appendUnsigned(number);
  notice.append(" (0x");
  notice.appendHex(number, 8, false);
  notice.append(")\n");
  writeAll(kStandardError, notice.data(), notice.size());
}

// Header, text and line end, then the traceback when one is due.
// Async-signal-safe once prepareTraceback() has run.
FRAME_REPORTING_ROUTINE void composeDiagnostic(DiagnosticBuffer& buffer, unsigned number,
                                               const CatalogueEntry& entry, const Switches& switches,
                                               va_list arguments) noexcept {
  const char* header = translatedHeader(entry.severity, severityHeader(entry.severity));
  // A message too long for the buffer is cut, not its line end or the
  // traceback's closing notice.
  buffer.reserveTail(1 + kTracebackNoticeRoom);
  appendFormatted(buffer, header, static_cast<int>(number));
  appendFormattedV(buffer, translatedText(entry.number, entry.text), arguments);
  buffer.releaseTail();
  buffer.append('\n');
  const bool tracebackDue = switches.tracebackForced ||
                            (entry.severity >= Severity::Error && !switches.tracebackSuppressed);
  if (tracebackDue) appendTraceback(buffer, activeSignalRecord());
}

// A log file that cannot be opened is passed over, a fifo without a reader
// too. Async-signal-safe.
void appendToLogFile(const DiagnosticBuffer& buffer) noexcept {
  const char* path = fileNameSetting("FOR_DIAGNOSTIC_LOG_FILE");
  int descriptor = -1;
  if (path == nullptr || openWithoutWaiting(path, O_WRONLY | O_CREAT | O_APPEND, 0666, descriptor) != 0) return;
  writeAll(descriptor, buffer.data(), buffer.size());
  closeFile(descriptor);
}

// "forrtl: <the system's text>", as perror("forrtl") writes it, straight to
// the standard error of this moment. Not async-signal-safe (strerror); the
// file operations never run inside a signal handler.
void writeSystemErrorLine(int error) noexcept {
  char storage[512];
  DiagnosticBuffer line(storage, sizeof storage);
  line.append("forrtl: ");
  line.append(std::strerror(error));
  line.append('\n');
  writeAll(kStandardError, line.data(), line.size());
}

}  // namespace

// Async-signal-safe once prepareTraceback() has run, apart from the exit of a
// severe message (see endRun).
FRAME_REPORTING_ROUTINE void reportDiagnostic(unsigned number, ...) {
  const Switches switches = readSwitches();
  lookUpTranslationOnce();
  const CatalogueEntry& entry = findCatalogueEntry(number);
  void* storage = requestPages(DiagnosticBuffer::kDiagnosticBytes);
  redirectStandardErrorOnce();
  if (storage == nullptr) {
    writeNoBufferNotice(number);
  } else {
    DiagnosticBuffer buffer(static_cast<char*>(storage), DiagnosticBuffer::kDiagnosticBytes);
    va_list arguments;
    va_start(arguments, number);
    composeDiagnostic(buffer, number, entry, switches, arguments);
    va_end(arguments);
    appendToLogFile(buffer);
    if (!isSwitchOn("FOR_DISABLE_DIAGNOSTIC_DISPLAY")) writeAll(kStandardError, buffer.data(), buffer.size());
    releasePages(storage, DiagnosticBuffer::kDiagnosticBytes);
  }
  if (switches.debugger && entry.severity == Severity::Error) raise(SIGINT);
  if (isSwitchOn("FOR_DUMP_CORE_FILE")) endRun(number, EndBy::Abort);
  if (entry.severity == Severity::Severe) endRun(number, EndBy::Exit);
}

FRAME_REPORTING_ROUTINE void reportIoFailure(unsigned number, int unit, const char* path, int error) {
  if (error != 0) writeSystemErrorLine(error);
  reportDiagnostic(number, unit, path);
  // Every file message is severe and ends the run above; a caller passing
  // another number still does not get control back.
  endRun(number, EndBy::Exit);
}

void releaseMessageCatalogue() noexcept { closeTranslatedCatalogue(); }
