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

// Records the loaded images if start-up has not, and loads the own images'
// symbol tables now instead of at the first frame to be named. Not
// async-signal-safe when the images are not recorded yet.
void prepareFrameSymbols() noexcept;

// Describes the frame whose code holds `address` (for a calling frame, an
// address inside the call instruction). Only frames of images whose files
// (the very files that are mapped, see ImageFiles.hpp) carry their own debug
// information are named, and of those not the frames of the frame library's
// own sources. The first frame to be named loads the
// symbol tables; each unit's line table is read when a frame first falls into
// it. Async-signal-safe, given that the images were recorded before any
// handler could run (see recordLoadedImages).
FrameDescription describeFrame(std::uintptr_t address) noexcept;
