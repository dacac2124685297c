// The checked reading of a gencat catalogue: a header of three 32-bit words
// (magic number, hash plane size, plane depth) in the byte order of the
// machine that wrote it, the hash table twice, little-endian first and then
// big-endian, whatever machine wrote it, then the texts, each ended by a zero
// byte and addressed by its offset from the first.
#include "diagnostics/CatalogueFile.hpp"

#include <endian.h>

#include <cstring>

namespace {

constexpr std::uint32_t kMagic = 0x960408deu;
constexpr std::size_t kHeaderBytes = 3 * sizeof(std::uint32_t);
constexpr std::size_t kEntryWords = 3;

// Async-signal-safe.
std::uint32_t wordAt(const unsigned char* bytes, std::size_t index) noexcept {
  std::uint32_t word;
  std::memcpy(&word, bytes + index * sizeof word, sizeof word);
  return word;
}

// A word of the little-endian table. Async-signal-safe.
std::uint32_t tableWordAt(const unsigned char* table, std::size_t index) noexcept {
  return le32toh(wordAt(table, index));
}

}  // namespace

// Async-signal-safe.
bool CatalogueFile::adopt(const unsigned char* bytes, std::size_t size) noexcept {
  clear();
  if (bytes == nullptr || size < kHeaderBytes) return false;
  const std::uint32_t magic = wordAt(bytes, 0);
  const bool swapped = magic == __builtin_bswap32(kMagic);
  if (magic != kMagic && !swapped) return false;
  const std::uint32_t planeSize = swapped ? __builtin_bswap32(wordAt(bytes, 1)) : wordAt(bytes, 1);
  const std::uint32_t planeDepth = swapped ? __builtin_bswap32(wordAt(bytes, 2)) : wordAt(bytes, 2);
  if (planeSize == 0 || planeDepth == 0) return false;
  // Both tables must fit in the file; the sizes are checked by division, so
  // that no product can wrap around.
  const std::size_t tableRoom = (size - kHeaderBytes) / 2;
  const std::size_t entryBytes = kEntryWords * sizeof(std::uint32_t);
  if (planeSize > tableRoom / entryBytes || planeDepth > tableRoom / entryBytes / planeSize) return false;
  const std::size_t tableBytes = std::size_t{planeSize} * planeDepth * entryBytes;
  table_ = bytes + kHeaderBytes;
  planeSize_ = planeSize;
  planeDepth_ = planeDepth;
  strings_ = reinterpret_cast<const char*>(bytes + kHeaderBytes + 2 * tableBytes);
  stringBytes_ = size - kHeaderBytes - 2 * tableBytes;
  return true;
}

// The same hashing as the C library's catgets: gencat stores a set under its
// number plus one, and the entry for (set, message) stands in the first
// plane that holds it, at (stored set * message) modulo the plane size.
// Async-signal-safe.
const char* CatalogueFile::find(std::uint32_t wantedSet, std::uint32_t message) const noexcept {
  if (!isOpen()) return nullptr;
  const std::uint32_t set = wantedSet + 1;
  std::size_t index = static_cast<std::size_t>((set * message) % planeSize_) * kEntryWords;
  for (std::uint32_t plane = 0; plane < planeDepth_; ++plane, index += std::size_t{planeSize_} * kEntryWords) {
    if (tableWordAt(table_, index) != set || tableWordAt(table_, index + 1) != message) continue;
    const std::uint32_t offset = tableWordAt(table_, index + 2);
    if (offset >= stringBytes_) return nullptr;
    const char* text = strings_ + offset;
    return std::memchr(text, '\0', stringBytes_ - offset) != nullptr ? text : nullptr;
  }
  return nullptr;
}
