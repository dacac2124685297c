// The calls a run makes, as the fault-injection library's trace lists them
// (INJECT_TRACE): one entry per counted call, numbered per kind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class CallKind { Malloc, New, Open, Write, Close, Fstat, Getcwd };

inline constexpr CallKind kCallKinds[] = {CallKind::Malloc, CallKind::New,   CallKind::Open,
                                          CallKind::Write,  CallKind::Close, CallKind::Fstat,
                                          CallKind::Getcwd};

struct TracedCall {
  CallKind kind;
  long number;           // the how-manyth call of its kind, from 1
  std::string image;     // base name of the image the call was made from
  std::string function;  // malloc, new[], open, write, ...
  long descriptor = -1;
  long bytes = -1;       // bytes asked for or offered, or the buffer size
  std::string file;      // the name opened, or what the descriptor is open on
};

// The trace's name of a kind (MALLOC, NEW, ...), which also names the
// variable that plans its faults: INJECT_<name>.
const char* kindName(CallKind kind);

// Reads a trace; a line that cannot be read throws std::runtime_error.
std::vector<TracedCall> readCallTrace(const std::filesystem::path& trace);
