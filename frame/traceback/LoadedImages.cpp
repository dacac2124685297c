// The record of the images mapped into the process, and whether each has debug
// information.
#include "traceback/LoadedImages.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "common/SystemCalls.hpp"

namespace {

constexpr int kMostImages = 64;
LoadedImage images[kMostImages];
int imageCount = 0;
char executablePath[PATH_MAX];

// Async-signal-safe.
bool readAt(int descriptor, void* into, std::size_t bytes, std::uint64_t offset) noexcept {
  return pread(descriptor, into, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

// Async-signal-safe.
bool sectionIsNamed(int descriptor, const Elf64_Shdr& names, const Elf64_Shdr& section,
                    const char* wanted) noexcept {
  char name[32] = {};
  const std::size_t length = std::strlen(wanted) + 1;
  if (section.sh_name + length > names.sh_size) return false;
  return readAt(descriptor, name, length, names.sh_offset + section.sh_name) &&
         std::memcmp(name, wanted, length) == 0;
}

// Async-signal-safe.
bool hasDebugInfoSection(int descriptor) noexcept {
  Elf64_Ehdr header;
  if (!readAt(descriptor, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  Elf64_Shdr names;
  if (!readAt(descriptor, &names, sizeof names, header.e_shoff + header.e_shstrndx * sizeof names)) {
    return false;
  }
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!readAt(descriptor, &section, sizeof section, header.e_shoff + i * sizeof section)) return false;
    if (section.sh_type == SHT_PROGBITS && section.sh_size > 0 &&
        sectionIsNamed(descriptor, names, section, ".debug_info")) {
      return true;
    }
  }
  return false;
}

const char* baseNameOf(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The main program has an empty name in the loader's list.
const char* pathOf(const dl_phdr_info& info) noexcept {
  if (info.dlpi_name != nullptr && info.dlpi_name[0] != '\0') return info.dlpi_name;
  const ssize_t length = readlink("/proc/self/exe", executablePath, sizeof executablePath - 1);
  if (length <= 0) return nullptr;
  executablePath[length] = '\0';
  return executablePath;
}

int recordImage(dl_phdr_info* info, std::size_t, void*) noexcept {
  if (imageCount == kMostImages) return 1;
  LoadedImage image{UINTPTR_MAX, 0, "Unknown", false};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (start < image.low) image.low = start;
    if (start + segment.p_memsz > image.high) image.high = start + segment.p_memsz;
  }
  if (image.low >= image.high) return 0;
  if (const char* path = pathOf(*info)) {
    image.baseName = baseNameOf(path);
    image.hasOwnDebugInfo = fileHasOwnDebugInfo(path);
  }
  images[imageCount++] = image;
  return 0;
}

}  // namespace

void recordLoadedImages() noexcept {
  imageCount = 0;
  dl_iterate_phdr(recordImage, nullptr);
}

// Async-signal-safe.
const LoadedImage* findLoadedImage(std::uintptr_t address) noexcept {
  for (int i = 0; i < imageCount; ++i) {
    if (address >= images[i].low && address < images[i].high) return &images[i];
  }
  return nullptr;
}

// Async-signal-safe.
bool fileHasOwnDebugInfo(const char* path) noexcept {
  int descriptor = -1;
  if (openFile(path, O_RDONLY | O_CLOEXEC, 0, descriptor) != 0) return false;
  const bool found = hasDebugInfoSection(descriptor);
  closeFile(descriptor);
  return found;
}
