// The lines of /proc/self/maps read by hand, and each image's file opened and
// checked against its mapping.
#include "traceback/ImageFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "common/DiagnosticBuffer.hpp"
#include "common/SystemCalls.hpp"
#include "traceback/LoadedImages.hpp"

namespace {

constexpr int kMostImages = 64;
constexpr char kDeletedMark[] = " (deleted)";

struct ImageFile {
  int descriptor = -1;
  char reopenName[32] = {};
  char baseName[NAME_MAX + 1] = {};
};

ImageFile files[kMostImages];
volatile sig_atomic_t filesOpened = 0;

// One line of the map: "start-end perms offset major:minor inode   name".
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  dev_t device = 0;
  ino_t inode = 0;
  const char* name = nullptr;  // empty for anonymous memory
};

// Async-signal-safe.
unsigned long long readNumber(const char*& text, int base) noexcept {
  unsigned long long value = 0;
  for (;; ++text) {
    const char c = *text;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return value;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
}

// Async-signal-safe.
void skipField(const char*& text) noexcept {
  while (*text != ' ' && *text != '\0') ++text;
  while (*text == ' ') ++text;
}

// Async-signal-safe.
bool parseMapping(const char* line, Mapping& mapping) noexcept {
  const char* text = line;
  mapping.start = readNumber(text, 16);
  if (*text++ != '-') return false;
  mapping.end = readNumber(text, 16);
  skipField(text);  // the rest of the range
  skipField(text);  // permissions
  skipField(text);  // offset
  const unsigned major = static_cast<unsigned>(readNumber(text, 16));
  if (*text++ != ':') return false;
  const unsigned minor = static_cast<unsigned>(readNumber(text, 16));
  mapping.device = makedev(major, minor);
  skipField(text);
  mapping.inode = static_cast<ino_t>(readNumber(text, 10));
  while (*text == ' ') ++text;
  mapping.name = text;
  return true;
}

// Async-signal-safe.
bool isSameFile(int descriptor, const Mapping& mapping) noexcept {
  struct stat status {};
  return statFile(descriptor, status) == 0 && S_ISREG(status.st_mode) && status.st_dev == mapping.device &&
         status.st_ino == mapping.inode;
}

// The descriptor of the file at `path` if it is the mapped one, else -1.
// Never waits on a fifo. Async-signal-safe.
int openIfSameFile(const char* path, const Mapping& mapping) noexcept {
  int descriptor = -1;
  if (path == nullptr || path[0] != '/') return -1;
  if (openFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, descriptor) != 0) return -1;
  if (isSameFile(descriptor, mapping)) return descriptor;
  closeFile(descriptor);
  return -1;
}

// Async-signal-safe.
int significantHexDigits(std::uintptr_t value) noexcept {
  int digits = 1;
  while ((value >>= 4) != 0) ++digits;
  return digits;
}

// "/proc/self/map_files/<start>-<end>", which opens the mapped file even
// when no name leads to it any more (where the system lets the process).
// Async-signal-safe.
void mapFilesName(const Mapping& mapping, char (&name)[96]) noexcept {
  DiagnosticBuffer text(name, sizeof name - 1);
  text.append("/proc/self/map_files/");
  text.appendHex(mapping.start, significantHexDigits(mapping.start), false);
  text.append('-');
  text.appendHex(mapping.end, significantHexDigits(mapping.end), false);
  name[text.size()] = '\0';
}

// Async-signal-safe.
void keepBaseName(ImageFile& file, const char* name) noexcept {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  std::size_t length = std::strlen(base);
  const std::size_t mark = sizeof kDeletedMark - 1;
  if (length > mark && std::strcmp(base + length - mark, kDeletedMark) == 0) length -= mark;
  if (length >= sizeof file.baseName) length = sizeof file.baseName - 1;
  std::memcpy(file.baseName, base, length);
  file.baseName[length] = '\0';
}

// Async-signal-safe.
void openMappedFile(ImageFile& file, const Mapping& mapping) noexcept {
  keepBaseName(file, mapping.name);
  char mapFiles[96];
  mapFilesName(mapping, mapFiles);
  // The name the map shows may lead to another file by now; each way in is
  // checked against the mapping.
  int descriptor = openIfSameFile(mapping.name, mapping);
  if (descriptor < 0) descriptor = openIfSameFile(mapFiles, mapping);
  if (descriptor < 0) descriptor = openIfSameFile("/proc/self/exe", mapping);
  if (descriptor < 0) return;
  file.descriptor = descriptor;
  DiagnosticBuffer name(file.reopenName, sizeof file.reopenName - 1);
  name.append("/proc/self/fd/");
  name.appendUnsigned(static_cast<unsigned>(descriptor));
  file.reopenName[name.size()] = '\0';
}

// Gives the line to the images whose first segment it maps. Async-signal-safe.
void takeMapping(const char* line) noexcept {
  Mapping mapping;
  if (!parseMapping(line, mapping) || mapping.inode == 0 || mapping.name[0] != '/') return;
  for (int i = 0; i < loadedImageCount() && i < kMostImages; ++i) {
    const LoadedImage& image = loadedImage(i);
    if (files[i].baseName[0] == '\0' && image.low >= mapping.start && image.low < mapping.end)
      openMappedFile(files[i], mapping);
  }
}

// Reads the map in blocks and hands over each whole line; a line too long
// for the buffer is passed over. Async-signal-safe.
void readMap(int descriptor) noexcept {
  char line[PATH_MAX + 256];
  std::size_t used = 0;
  bool tooLong = false;
  char block[4096];
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        if (used < sizeof line - 1) line[used++] = block[i];
        else tooLong = true;
        continue;
      }
      line[used] = '\0';
      if (!tooLong) takeMapping(line);
      used = 0;
      tooLong = false;
    }
  }
}

// Async-signal-safe.
bool isKnown(int index) noexcept { return filesOpened != 0 && index >= 0 && index < kMostImages; }

}  // namespace

// Async-signal-safe.
void openImageFiles() noexcept {
  if (filesOpened != 0) return;
  filesOpened = 1;
  int descriptor = -1;
  if (openFile("/proc/self/maps", O_RDONLY | O_CLOEXEC, 0, descriptor) != 0) return;
  readMap(descriptor);
  closeFile(descriptor);
}

// Async-signal-safe.
int imageFileDescriptor(int index) noexcept { return isKnown(index) ? files[index].descriptor : -1; }

// Async-signal-safe.
const char* imageFileName(int index) noexcept {
  return isKnown(index) && files[index].descriptor >= 0 ? files[index].reopenName : nullptr;
}

// Async-signal-safe.
const char* mappedBaseName(int index) noexcept {
  return isKnown(index) && files[index].baseName[0] != '\0' ? files[index].baseName : nullptr;
}

// Async-signal-safe.
void closeImageFile(int index) noexcept {
  if (!isKnown(index) || files[index].descriptor < 0) return;
  closeFile(files[index].descriptor);
  files[index].descriptor = -1;
}
