// The executable and the shared libraries mapped into the process, recorded
// at start-up so that neither a traceback nor the symbol reader has to ask
// the dynamic loader from inside a signal handler.
#pragma once

#include <link.h>

#include <cstdint>

struct LoadedImage {
  std::uintptr_t low;   // lowest address of its loaded segments
  std::uintptr_t high;  // one past the highest
  const char* loaderBaseName;  // the base of the loader's name; null for the main program
  // What the loader told about the image, as dl_iterate_phdr gives it.
  ElfW(Addr) loadOffset;
  const char* loaderName;
  const ElfW(Phdr)* segments;
  ElfW(Half) segmentCount;
};

// Records every image mapped now. Not async-signal-safe (dl_iterate_phdr):
// start-up runs it before it installs the fatal-signal handlers.
void recordLoadedImages() noexcept;
bool loadedImagesRecorded() noexcept;

// The recorded images, in the loader's order, the executable first.
// Async-signal-safe.
int loadedImageCount() noexcept;
const LoadedImage& loadedImage(int index) noexcept;

// The index of the recorded image holding `address`, or -1.
// Async-signal-safe.
int findLoadedImage(std::uintptr_t address) noexcept;
