// The program's own images: the recorded images whose files carry debug
// information of their own (the executable and the kernel's library in this
// program's builds). Only their frames can be named, so only they are given
// to the symbol reader, which would otherwise load the debug information of
// every image the loader lists, the C library's separate debug file included.
#pragma once

#include "traceback/LoadedImages.hpp"

// Looks at the file of every recorded image, once, as ImageFiles.hpp opens
// it: only the file that is mapped counts. Async-signal-safe.
void findOwnImages() noexcept;

// Whether recorded image `index` is an own image. Async-signal-safe.
bool isOwnImage(int index) noexcept;

// The name under which the main program's file opens, when the main program
// is an own image; else null. Async-signal-safe.
const char* ownExecutableFileName() noexcept;

// The link routes the program's calls of dl_iterate_phdr through a
// replacement (see frame/CMakeLists.txt). While an OwnImagesOnly lives it
// lists the recorded own images from the record, asking the loader nothing,
// so that the symbol reader's walk over the images is async-signal-safe too;
// otherwise it passes the call on to the loader.
class OwnImagesOnly {
 public:
  OwnImagesOnly() noexcept;
  ~OwnImagesOnly();
  OwnImagesOnly(const OwnImagesOnly&) = delete;
  OwnImagesOnly& operator=(const OwnImagesOnly&) = delete;
};
