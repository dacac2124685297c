// The names of a traceback's frames: image names for every frame, and routine,
// source and line from libbacktrace for the program's own routines.
#include "traceback/FrameSymbols.hpp"

#include <backtrace.h>
#include <dlfcn.h>

#include <csignal>
#include <cstring>

#include "traceback/ImageFiles.hpp"
#include "traceback/LoadedImages.hpp"
#include "traceback/OwnImagesOnly.hpp"

#ifndef FRAME_SOURCE_DIR
#error "FRAME_SOURCE_DIR must name the frame library's source folder"
#endif

// The symbol reader is GCC's libbacktrace. Its documentation (its README)
// calls its functions async-signal-safe, with one exception: the first call
// walks the loaded images with dl_iterate_phdr, which is not. Here that walk
// is answered from the images recorded at start-up (OwnImagesOnly), so the
// reader may be started, and may read the line tables it needs, inside the
// fatal-signal handler: a successful run never reads any debug information.
// Its other imports are system calls (open, fstat, lstat, readlink, mmap,
// munmap, close), string functions and, only to word an error about
// malformed debug information, snprintf.

namespace {

backtrace_state* symbols = nullptr;
volatile sig_atomic_t readerStarted = 0;
// The reader's state is for one caller at a time: a signal that interrupts a
// lookup leaves the frames of its own traceback unnamed, and a lookup cut off
// by a fault (the walk then ends at once) leaves every later frame unnamed.
volatile sig_atomic_t readerBusy = 0;

struct SourcePlace {
  const char* file = nullptr;
  const char* function = nullptr;
  int line = 0;
};

// Async-signal-safe.
void ignoreError(void*, const char*, int) noexcept {}

// Called once per inlining level, innermost first: the last call is the
// routine that holds the code, whose file and line the traceback shows.
// Async-signal-safe.
int keepOutermost(void* data, std::uintptr_t, const char* file, int line, const char* function) noexcept {
  SourcePlace& place = *static_cast<SourcePlace*>(data);
  place.file = file;
  place.line = line;
  place.function = function;
  return 0;
}

// Async-signal-safe.
void keepSymbolName(void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) noexcept {
  *static_cast<const char**>(data) = name;
}

// Async-signal-safe.
bool isFrameSource(const char* file) noexcept {
  return std::strncmp(file, FRAME_SOURCE_DIR, std::strlen(FRAME_SOURCE_DIR)) == 0;
}

// Async-signal-safe.
const char* imageName(std::uintptr_t address, int index) noexcept {
  if (index >= 0) {
    const char* name = loadedImage(index).loaderBaseName;
    if (name == nullptr) name = mappedBaseName(index);
    return name != nullptr ? name : "Unknown";
  }
  // An image loaded after the record was taken. dladdr takes the loader's
  // recursive lock, which the one thread of this program cannot find held by
  // another.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return "Unknown";
  }
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash != nullptr ? slash + 1 : info.dli_fname;
}

// Creates the reader's state and makes its first call, which loads the
// symbol tables of the own images. Tried once. Async-signal-safe (see above).
bool startReader() noexcept {
  if (readerStarted != 0) return symbols != nullptr;
  readerStarted = 1;
  findOwnImages();
  // Named by its checked file; without one, the reader falls back to
  // /proc/self/exe, which is the mapped file too (or, run through the
  // loader, the loader, which holds no own frames).
  symbols = backtrace_create_state(ownExecutableFileName(), 0, ignoreError, nullptr);
  if (symbols == nullptr) return false;
  const OwnImagesOnly ownImagesOnly;
  const char* name = nullptr;
  backtrace_syminfo(symbols, reinterpret_cast<std::uintptr_t>(&startReader), keepSymbolName, ignoreError, &name);
  return true;
}

// Fills in the routine, source file and line of a frame of an own image.
// Async-signal-safe.
void nameFrame(FrameDescription& description, std::uintptr_t address) noexcept {
  SourcePlace place;
  backtrace_pcinfo(symbols, address, keepOutermost, ignoreError, &place);
  if (place.file == nullptr || isFrameSource(place.file)) return;
  const char* name = nullptr;
  backtrace_syminfo(symbols, address, keepSymbolName, ignoreError, &name);
  description.routine = name != nullptr ? name : place.function;
  if (description.routine == nullptr) return;
  description.sourceFile = place.file;
  description.line = place.line;
}

}  // namespace

void prepareFrameSymbols() noexcept {
  if (!loadedImagesRecorded()) recordLoadedImages();
  if (readerBusy != 0) return;
  readerBusy = 1;
  startReader();
  readerBusy = 0;
}

// Async-signal-safe.
FrameDescription describeFrame(std::uintptr_t address) noexcept {
  if (readerBusy != 0) return {imageName(address, findLoadedImage(address)), nullptr, nullptr, 0};
  readerBusy = 1;
  findOwnImages();
  const int image = findLoadedImage(address);
  FrameDescription description{imageName(address, image), nullptr, nullptr, 0};
  if (image >= 0 && isOwnImage(image) && startReader()) nameFrame(description, address);
  readerBusy = 0;
  return description;
}
