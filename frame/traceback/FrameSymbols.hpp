// What a traceback line says about one frame: the image, and for the
// program's own routines the link-level routine name, source file and line
// recorded in the build's debug information.
#pragma once

#include <cstdint>

struct FrameDescription {
  const char* image;       // base name of the image file, or "Unknown"
  const char* routine;     // null for a frame the traceback does not name
  const char* sourceFile;  // as the debug information records it
  int line;
};

// Reads the symbol tables and line tables of every loaded image and does one
// lookup, so that later lookups do no first-time work. Not async-signal-safe.
void prepareFrameSymbols() noexcept;
bool frameSymbolsPrepared() noexcept;

// Describes the frame whose code holds `address` (for a calling frame, an
// address inside the call instruction). Frames of the frame library's own
// sources and frames without debug information are left unnamed.
// Async-signal-safe once prepared.
FrameDescription describeFrame(std::uintptr_t address) noexcept;
