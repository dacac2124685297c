// The record of the images mapped into the process, taken at start-up.
#include "traceback/LoadedImages.hpp"

#include <csignal>
#include <cstring>

namespace {

constexpr int kMostImages = 64;
LoadedImage images[kMostImages];
int imageCount = 0;
volatile sig_atomic_t recorded = 0;

const char* baseNameOf(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

int recordImage(dl_phdr_info* info, std::size_t, void*) noexcept {
  if (imageCount == kMostImages) return 1;
  LoadedImage image{UINTPTR_MAX, 0, nullptr, info->dlpi_addr, info->dlpi_name, info->dlpi_phdr, info->dlpi_phnum};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (start < image.low) image.low = start;
    if (start + segment.p_memsz > image.high) image.high = start + segment.p_memsz;
  }
  if (image.low >= image.high) return 0;
  // The loader lists the main program without a name; its name is read
  // from the memory map when a traceback needs it.
  if (image.loaderName != nullptr && image.loaderName[0] != '\0') image.loaderBaseName = baseNameOf(image.loaderName);
  images[imageCount++] = image;
  return 0;
}

}  // namespace

void recordLoadedImages() noexcept {
  imageCount = 0;
  dl_iterate_phdr(recordImage, nullptr);
  recorded = 1;
}

// Async-signal-safe.
bool loadedImagesRecorded() noexcept { return recorded != 0; }

// Async-signal-safe.
int loadedImageCount() noexcept { return imageCount; }

// Async-signal-safe.
const LoadedImage& loadedImage(int index) noexcept { return images[index]; }

// Async-signal-safe.
int findLoadedImage(std::uintptr_t address) noexcept {
  for (int i = 0; i < imageCount; ++i) {
    if (address >= images[i].low && address < images[i].high) return i;
  }
  return -1;
}
