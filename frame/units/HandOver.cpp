// The hand-over of a unit's bytes to its file, published in the unit while
// on their way, and the ending path's completion of an interrupted one.
#include "units/HandOver.hpp"

#include <atomic>

#include "common/SystemCalls.hpp"

namespace {

// Keeps the compiler from moving the stores around it: the signal handler,
// on this same thread, reads them in the order they are written.
// Async-signal-safe.
void orderForSignalHandler() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }

// The count and start first, the bytes last: a handler that sees the bytes
// sees the rest. Async-signal-safe.
void publish(Unit& unit, const char* bytes, std::size_t count) noexcept {
  unit.handOver.count = count;
  unit.handOver.start = unit.fileBytes;
  orderForSignalHandler();
  unit.handOver.bytes = bytes;
  orderForSignalHandler();
}

// Async-signal-safe.
void retire(Unit& unit) noexcept {
  unit.fileBytes = unit.handOver.start + static_cast<off_t>(unit.handOver.count);
  orderForSignalHandler();
  unit.handOver.bytes = nullptr;
}

// How many of the published bytes the file holds already, or -1 when its
// position cannot tell (a pipe, a terminal). Async-signal-safe.
off_t bytesKnownTaken(const Unit& unit) noexcept {
  off_t position = 0;
  if (filePosition(unit.descriptor, position) != 0) return -1;
  const off_t taken = position - unit.handOver.start;
  if (taken < 0 || taken > static_cast<off_t>(unit.handOver.count)) return -1;
  return taken;
}

// How many of the published bytes the file holds already; all of them when
// the file cannot tell. Async-signal-safe.
std::size_t bytesTaken(const Unit& unit) noexcept {
  const off_t taken = bytesKnownTaken(unit);
  return taken < 0 ? unit.handOver.count : static_cast<std::size_t>(taken);
}

// After a failed write (a full device, the file-size limit), the part of a
// line that reached the file is cut off again: the file ends with the last
// whole line it took. Async-signal-safe.
void cutToWholeLines(Unit& unit) noexcept {
  const off_t taken = bytesKnownTaken(unit);
  if (taken <= 0) return;
  off_t whole = taken;
  while (whole > 0 && unit.handOver.bytes[whole - 1] != '\n') --whole;
  if (whole < taken) cutFile(unit.descriptor, unit.handOver.start + whole);
}

// Async-signal-safe.
int writePublished(Unit& unit, std::size_t from) noexcept {
  const int error = writeAll(unit.descriptor, unit.handOver.bytes + from, unit.handOver.count - from);
  if (error != 0) cutToWholeLines(unit);
  retire(unit);
  return error;
}

}  // namespace

// Async-signal-safe.
int handOver(Unit& unit, const char* bytes, std::size_t count) noexcept {
  publish(unit, bytes, count);
  return writePublished(unit, 0);
}

// Async-signal-safe.
int handOverHeldLines(Unit& unit) noexcept {
  if (unit.blockUsed == 0) return 0;
  publish(unit, unit.block, unit.blockUsed);
  unit.blockUsed = 0;
  orderForSignalHandler();
  return writePublished(unit, 0);
}

// Async-signal-safe.
int finishInterruptedHandOver(Unit& unit) noexcept {
  if (unit.handOver.bytes == nullptr) return 0;
  // Held lines on their way are held no longer, even when the signal came
  // before the block was emptied.
  if (unit.handOver.bytes == unit.block) unit.blockUsed = 0;
  return writePublished(unit, bytesTaken(unit));
}
