// The own images, and the replacement of dl_iterate_phdr that lists them from
// the record while the symbol reader walks the images.
#include "traceback/OwnImagesOnly.hpp"

#include <csignal>

#include "traceback/DebugSections.hpp"
#include "traceback/ImageFiles.hpp"

using ImageVisitor = int (*)(dl_phdr_info*, std::size_t, void*);

// The C library's dl_iterate_phdr, under the name that the linker's --wrap
// gives it.
extern "C" int __real_dl_iterate_phdr(ImageVisitor visit, void* data);

namespace {

constexpr int kMostImages = 64;
bool ownImages[kMostImages];
volatile sig_atomic_t ownImagesFound = 0;
volatile sig_atomic_t replaying = 0;

// The loader's description of a recorded image, as dl_iterate_phdr would give
// it, but naming a library by the file checked to be the mapped one. The main
// program keeps its empty name: the reader opens it by the name it was
// created with (FrameSymbols.cpp). Async-signal-safe.
dl_phdr_info describe(int index) noexcept {
  const LoadedImage& image = loadedImage(index);
  dl_phdr_info info{};
  info.dlpi_addr = image.loadOffset;
  info.dlpi_name = image.loaderBaseName != nullptr ? imageFileName(index) : image.loaderName;
  info.dlpi_phdr = image.segments;
  info.dlpi_phnum = image.segmentCount;
  return info;
}

// Async-signal-safe.
int replayOwnImages(ImageVisitor visit, void* data) noexcept {
  for (int i = 0; i < loadedImageCount() && i < kMostImages; ++i) {
    if (!ownImages[i]) continue;
    dl_phdr_info info = describe(i);
    if (const int stop = visit(&info, sizeof info, data); stop != 0) return stop;
  }
  return 0;
}

}  // namespace

// The files of the other images are closed again: nothing is read from them.
// Async-signal-safe.
void findOwnImages() noexcept {
  if (ownImagesFound != 0) return;
  openImageFiles();
  for (int i = 0; i < loadedImageCount() && i < kMostImages; ++i) {
    const int descriptor = imageFileDescriptor(i);
    ownImages[i] = descriptor >= 0 && imageFileName(i) != nullptr && carriesOwnDebugInfo(descriptor);
    if (!ownImages[i]) closeImageFile(i);
  }
  ownImagesFound = 1;
}

// Async-signal-safe.
bool isOwnImage(int index) noexcept {
  return ownImagesFound != 0 && index >= 0 && index < kMostImages && ownImages[index];
}

// Async-signal-safe.
const char* ownExecutableFileName() noexcept {
  for (int i = 0; i < loadedImageCount() && i < kMostImages; ++i)
    if (loadedImage(i).loaderBaseName == nullptr && isOwnImage(i)) return imageFileName(i);
  return nullptr;
}

// Async-signal-safe.
OwnImagesOnly::OwnImagesOnly() noexcept { replaying = 1; }

// Async-signal-safe.
OwnImagesOnly::~OwnImagesOnly() { replaying = 0; }

// Async-signal-safe while an OwnImagesOnly lives, which is the only time the
// traceback's code calls it.
extern "C" int __wrap_dl_iterate_phdr(ImageVisitor visit, void* data) {
  if (replaying != 0) return replayOwnImages(visit, data);
  return __real_dl_iterate_phdr(visit, data);
}
