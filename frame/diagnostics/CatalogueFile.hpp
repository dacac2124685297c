// A translated message catalogue in the binary layout that the C library's
// gencat writes, read from memory by the frame itself: every offset is
// checked against the size, so that no file, however damaged, can make a
// lookup read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

class CatalogueFile {
 public:
  // Takes the `size` bytes at `bytes`, which must stay in place while the
  // catalogue is used. False, and nothing taken, when they are not a
  // catalogue: a wrong magic number, an empty or oversized hash table, or
  // tables that do not fit. Async-signal-safe.
  bool adopt(const unsigned char* bytes, std::size_t size) noexcept;

  // Forgets the bytes; later lookups find nothing. Async-signal-safe.
  void clear() noexcept { *this = CatalogueFile{}; }

  bool isOpen() const noexcept { return table_ != nullptr; }

  // The text of `message` in `set`, or null when the catalogue has none, or
  // its text does not end inside the file. Async-signal-safe.
  const char* find(std::uint32_t set, std::uint32_t message) const noexcept;

 private:
  const unsigned char* table_ = nullptr;  // triples of set, message, offset
  std::uint32_t planeSize_ = 0;
  std::uint32_t planeDepth_ = 0;
  const char* strings_ = nullptr;
  std::size_t stringBytes_ = 0;
};
