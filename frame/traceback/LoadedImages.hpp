// The executable and the shared libraries mapped into the process, recorded
// once so that a traceback can name the image of a code address without
// asking the dynamic loader from inside a signal handler.
#pragma once

#include <cstdint>

struct LoadedImage {
  std::uintptr_t low;   // lowest address of its loaded segments
  std::uintptr_t high;  // one past the highest
  const char* baseName;
  // True when the image file carries its own debug information, as the
  // builds of this program do; system libraries, stripped or with separate
  // debug files, do not.
  bool hasOwnDebugInfo;
};

// Records every image mapped now. Not async-signal-safe (dl_iterate_phdr).
void recordLoadedImages() noexcept;

// The recorded image holding `address`, or null. Async-signal-safe.
const LoadedImage* findLoadedImage(std::uintptr_t address) noexcept;

// True when the ELF file at `path` has a .debug_info section of its own.
// Async-signal-safe.
bool fileHasOwnDebugInfo(const char* path) noexcept;
