// Open, Write field, End record and Close of the units, their line buffers
// and pending blocks, and the messages of their failures.
#include "units/Units.hpp"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/Switch.hpp"
#include "common/SystemCalls.hpp"
#include "diagnostics/Diagnostics.hpp"
#include "diagnostics/Storage.hpp"
#include "units/ElementField.hpp"
#include "units/HandOver.hpp"
#include "units/UnitRegistry.hpp"

namespace {

constexpr unsigned kMessageCloseError = 28;
constexpr unsigned kMessageWriteError = 38;
constexpr unsigned kMessageNoMemory = 41;
constexpr unsigned kMessageWriteReadOnly = 47;
constexpr unsigned kMessageCannotStat = 108;

constexpr std::size_t kFieldColumns = kElementFieldWidth + 1;  // the field and its blank
constexpr std::size_t kFirstLineCapacity = 8 * kFieldColumns + 1;
constexpr std::size_t kBlockBytes = 8192;
constexpr mode_t kCreationMode = 0666;  // reduced by the umask
constexpr int kWorkingDirectoryAttempts = 5;
constexpr std::size_t kFirstDirectoryCapacity = 4096;

// Set while closeAllUnits reports a failing close, whose ending path must not
// close the remaining units: the run ends at once with that message.
volatile sig_atomic_t reportingCloseFailure = 0;

// Storage that the unit cannot do without; its lack ends the run.
void* requireStorage(std::size_t bytes) {
  void* block = requestStorage(bytes);
  if (block == nullptr) {
    reportDiagnostic(kMessageNoMemory);
    std::abort();  // a severe diagnostic does not return
  }
  return block;
}

char* copyText(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(requireStorage(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The working directory, or null when it cannot be had in five attempts. A
// name too long for the buffer gets a larger one at the next attempt.
char* workingDirectory() {
  std::size_t capacity = kFirstDirectoryCapacity;
  for (int attempt = 0; attempt < kWorkingDirectoryAttempts; ++attempt) {
    char* buffer = static_cast<char*>(requireStorage(capacity));
    const int error = currentDirectory(buffer, capacity);
    if (error == 0) return buffer;
    releaseStorage(buffer);
    if (error == ERANGE) capacity *= 2;
  }
  return nullptr;
}

// The name that messages show: a relative name prefixed with the working
// directory ("./" when it cannot be found) and a "/" unless the directory
// already ends with one.
char* absolutePathOf(const char* name) {
  if (name[0] == '/') return copyText(name);
  char* found = workingDirectory();
  const char* directory = found != nullptr ? found : "./";
  const std::size_t directoryLength = std::strlen(directory);
  const bool needsSlash = directory[directoryLength - 1] != '/';
  const std::size_t nameLength = std::strlen(name);
  char* path = static_cast<char*>(requireStorage(directoryLength + needsSlash + nameLength + 1));
  std::memcpy(path, directory, directoryLength);
  if (needsSlash) path[directoryLength] = '/';
  std::memcpy(path + directoryLength + needsSlash, name, nameLength + 1);
  if (found != nullptr) releaseStorage(found);
  return path;
}

unsigned openFailureMessage(int error) noexcept {
  switch (error) {
    case ENOENT: return 29;
    case EACCES: case EPERM: case EROFS: return 9;
    case ENOTDIR: case ENAMETOOLONG: return 43;
    case ENXIO: case ENODEV: return 42;
    case EMFILE: case ENFILE: return 603;
    default: return 30;
  }
}

bool refusedForPermission(int error) noexcept {
  return error == EACCES || error == EPERM || error == EROFS;
}

Unit* newUnit(int number, const char* name) {
  Unit* unit = static_cast<Unit*>(requireStorage(sizeof(Unit)));
  *unit = Unit{};
  unit->number = number;
  unit->descriptor = -1;
  unit->path = absolutePathOf(name);
  unit->line = static_cast<char*>(requireStorage(kFirstLineCapacity));
  unit->lineCapacity = kFirstLineCapacity;
  if (isSwitchOn("FORT_BUFFERED")) unit->block = static_cast<char*>(requireStorage(kBlockBytes));
  return unit;
}

void releaseUnit(Unit* unit) noexcept {
  releaseStorage(unit->block);
  releaseStorage(unit->line);
  releaseStorage(unit->path);
  releaseStorage(unit);
}

// Ends the run with `number` for a unit that is no longer (or not yet) open.
[[noreturn]] void reportAbandonedUnit(Unit* unit, unsigned number, int error) {
  retireUnit(unit);
  reportIoFailure(number, unit->number, unit->path, error);
}

// Operations other than Open and Close on a number that names no open unit
// are refused: there is no file to write to.
Unit* requireOpenUnit(int number) {
  Unit* unit = findUnit(number);
  if (unit == nullptr) reportIoFailure(kMessageWriteError, number, "", EBADF);
  return unit;
}

void ensureLineRoom(Unit& unit, std::size_t bytes) {
  if (bytes <= unit.lineCapacity) return;
  std::size_t capacity = unit.lineCapacity * 2;
  if (capacity < bytes) capacity = bytes;
  char* line = static_cast<char*>(requireStorage(capacity));
  std::memcpy(line, unit.line, unit.position);
  releaseStorage(unit.line);
  unit.line = line;
  unit.lineCapacity = capacity;
}

// Hands one ended line to the file, or to the unit's block while
// FORT_BUFFERED is on. Returns 0 or the error number.
int handOverLine(Unit& unit, const char* bytes, std::size_t count) noexcept {
  if (unit.block == nullptr) return handOver(unit, bytes, count);
  if (unit.blockUsed + count > kBlockBytes) {
    const int error = handOverHeldLines(unit);
    if (error != 0) return error;
  }
  if (count > kBlockBytes) return handOver(unit, bytes, count);
  std::memcpy(unit.block + unit.blockUsed, bytes, count);
  unit.blockUsed += count;
  return 0;
}

// Writes out what is on its way or held and closes the file. A line still in
// progress is dropped: it exists only in memory until its End record. Returns
// 0 or the error number of the first call that failed. A unit whose file is
// closed already (its Close was interrupted after that) has nothing to do.
// Async-signal-safe.
int finishUnit(Unit& unit) noexcept {
  if (unit.descriptor < 0) return 0;
  int writeError = finishInterruptedHandOver(unit);
  if (writeError == 0) writeError = handOverHeldLines(unit);
  // Marked closed before the call, so that an ending path interrupting it
  // does not close the number a second time.
  const int descriptor = unit.descriptor;
  unit.descriptor = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int closeError = closeFile(descriptor);
  unit.lineInProgress = false;
  return writeError != 0 ? writeError : closeError;
}

}  // namespace

void openUnit(int unit, const char* name) {
  // A unit names one file at a time: opening it again first closes the
  // earlier file, which keeps its ended lines.
  if (findUnit(unit) != nullptr) closeUnit(unit);

  Unit* opened = newUnit(unit, name);
  // The read-write open empties a reused file at once (O_TRUNC leaves devices
  // alone); the read-only retry must leave the file as it is.
  int error = openFile(name, O_RDWR | O_CREAT | O_TRUNC, kCreationMode, opened->descriptor);
  if (refusedForPermission(error)) {
    error = openFile(name, O_RDONLY | O_CREAT, kCreationMode, opened->descriptor);
    opened->readOnly = error == 0;
  }
  if (error != 0) reportAbandonedUnit(opened, openFailureMessage(error), error);

  struct stat status;
  error = statFile(opened->descriptor, status);
  if (error != 0) {
    closeFile(opened->descriptor);
    reportAbandonedUnit(opened, kMessageCannotStat, error);
  }
  registerUnit(opened);
}

void writeField(int unit, double value) {
  Unit& open = *requireOpenUnit(unit);
  if (open.readOnly) reportIoFailure(kMessageWriteReadOnly, unit, open.path, 0);
  if (!open.lineInProgress) {
    open.position = 0;
    open.lineInProgress = true;
  }
  // Room for the field, its blank and the line feed of End record.
  ensureLineRoom(open, open.position + kFieldColumns + 1);
  formatElementField(value, open.line + open.position);
  open.line[open.position + kElementFieldWidth] = ' ';
  open.position += kFieldColumns;
}

void endRecord(int unit) {
  Unit& open = *requireOpenUnit(unit);
  // A line without fields is handed over as one blank.
  if (!open.lineInProgress) {
    open.line[0] = ' ';
    open.position = 1;
  }
  open.line[open.position] = '\n';
  const std::size_t length = open.position + 1;
  open.lineInProgress = false;
  open.position = 0;
  const int error = handOverLine(open, open.line, length);
  if (error != 0) reportIoFailure(kMessageWriteError, unit, open.path, error);
}

void closeUnit(int unit) {
  // Closing a number that names no open unit has nothing to do.
  Unit* open = findUnit(unit);
  if (open == nullptr) return;
  // The unit stays in the list until its file is closed: a fatal signal
  // meanwhile finds there what it still holds.
  const int error = finishUnit(*open);
  unregisterUnit(open);
  if (error != 0) reportAbandonedUnit(open, kMessageCloseError, error);
  releaseUnit(open);
}

// Async-signal-safe.
void closeAllUnits() {
  // Each unit leaves the list once its file is closed, and before its failure
  // is reported: a fatal signal arriving while it is written (whose ending
  // path comes back here) finishes it, and a failing close that ends the run
  // does not meet it again. The records are retired rather than released:
  // this runs on the way out, possibly inside a signal handler. A failure is
  // reported without a system-error line.
  while (Unit* open = firstOpenUnit()) {
    const int error = finishUnit(*open);
    unregisterUnit(open);
    retireUnit(open);
    if (error != 0) {
      reportingCloseFailure = 1;
      reportDiagnostic(kMessageCloseError, open->number, open->path);
      reportingCloseFailure = 0;
    }
  }
}

// Async-signal-safe.
bool isReportingCloseFailure() noexcept { return reportingCloseFailure != 0; }
