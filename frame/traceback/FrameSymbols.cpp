// The names of a traceback's frames: image names for every frame, and routine,
// source and line from libbacktrace for the program's own routines.
#include "traceback/FrameSymbols.hpp"

#include <backtrace.h>
#include <dlfcn.h>

#include <cstring>

#include "traceback/LoadedImages.hpp"

#ifndef FRAME_SOURCE_DIR
#error "FRAME_SOURCE_DIR must name the frame library's source folder"
#endif

namespace {

backtrace_state* symbols = nullptr;

struct SourcePlace {
  const char* file = nullptr;
  const char* function = nullptr;
  int line = 0;
};

void ignoreError(void*, const char*, int) noexcept {}

// Called once per inlining level, innermost first: the last call is the
// routine that holds the code, whose file and line the traceback shows.
int keepOutermost(void* data, std::uintptr_t, const char* file, int line, const char* function) noexcept {
  SourcePlace& place = *static_cast<SourcePlace*>(data);
  place.file = file;
  place.line = line;
  place.function = function;
  return 0;
}

void keepSymbolName(void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) noexcept {
  *static_cast<const char**>(data) = name;
}

bool isFrameSource(const char* file) noexcept {
  return std::strncmp(file, FRAME_SOURCE_DIR, std::strlen(FRAME_SOURCE_DIR)) == 0;
}

// Async-signal-safe.
const char* imageName(std::uintptr_t address, const LoadedImage* image) noexcept {
  if (image != nullptr) return image->baseName;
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

}  // namespace

void prepareFrameSymbols() noexcept {
  recordLoadedImages();
  if (symbols == nullptr) symbols = backtrace_create_state(nullptr, 0, ignoreError, nullptr);
  if (symbols == nullptr) return;
  const auto here = reinterpret_cast<std::uintptr_t>(&prepareFrameSymbols);
  SourcePlace place;
  backtrace_pcinfo(symbols, here, keepOutermost, ignoreError, &place);
  const char* name = nullptr;
  backtrace_syminfo(symbols, here, keepSymbolName, ignoreError, &name);
}

bool frameSymbolsPrepared() noexcept { return symbols != nullptr; }

// Async-signal-safe once prepared.
FrameDescription describeFrame(std::uintptr_t address) noexcept {
  const LoadedImage* image = findLoadedImage(address);
  FrameDescription description{imageName(address, image), nullptr, nullptr, 0};
  if (symbols == nullptr || image == nullptr || !image->hasOwnDebugInfo) return description;
  SourcePlace place;
  backtrace_pcinfo(symbols, address, keepOutermost, ignoreError, &place);
  if (place.file == nullptr || isFrameSource(place.file)) return description;
  const char* name = nullptr;
  backtrace_syminfo(symbols, address, keepSymbolName, ignoreError, &name);
  description.routine = name != nullptr ? name : place.function;
  if (description.routine == nullptr) return description;
  description.sourceFile = place.file;
  description.line = place.line;
  return description;
}
