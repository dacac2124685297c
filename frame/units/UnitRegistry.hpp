// The open units of the run, kept in one list that Close, the normal end and
// the ending path of a diagnostic all go through.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Bytes on their way to a unit's file. They are published before the first
// write and cleared after the last, so that the ending path, which may
// interrupt the writing (it runs in the fatal-signal handler too), can finish
// it from where the file's position says it stopped: once, and whole.
struct HandOver {
  const char* bytes;  // null when nothing is on its way
  std::size_t count;
  off_t start;        // the file's position at the first of them
};

struct Unit {
  int number;
  int descriptor;           // -1 until the file is open
  bool readOnly;            // the file could only be opened for reading
  bool lineInProgress;
  char* path;               // the absolute name that messages show
  char* line;               // the line in progress, with room for its line feed
  std::size_t lineCapacity;
  std::size_t position;     // column at which the next field begins
  char* block;              // ended lines held back while FORT_BUFFERED is on; else null
  std::size_t blockUsed;
  off_t fileBytes;          // bytes handed over to the file so far
  HandOver handOver;
  Unit* next;
};

// The open unit with this number, or null. Async-signal-safe.
Unit* findUnit(int number) noexcept;

// Enters an opened unit. Async-signal-safe.
void registerUnit(Unit* unit) noexcept;

// Takes `unit` out of the list of open units. Async-signal-safe.
void unregisterUnit(Unit* unit) noexcept;

// The first open unit, left in the list; null when none is open.
// Async-signal-safe.
Unit* firstOpenUnit() noexcept;

// Keeps a unit record that is no longer open, without releasing its storage:
// for records left behind on the way out of the run, where the free store may
// not be touched (inside a signal handler) and where a leak checker should
// still see them. Async-signal-safe.
void retireUnit(Unit* unit) noexcept;
