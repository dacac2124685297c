// Carving one block of bytes into the parts of a layout, each on a line of
// its own. The scratch of an update, of a complex update and the storage of
// delayed updates are laid out this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm_kernel {

// Every part of a block starts on a line of its own.
inline constexpr std::size_t kScratchAlignment = 64;

// The first line boundary at or above `address`.
constexpr std::uintptr_t lineAbove(std::uintptr_t address) {
  return (address + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment;
}

// Hands out the parts of a block one after the other, each rounded up to
// whole lines. Counting from address 0 it measures the block; a size query
// and the layout both go through the same arrangement, so they always agree.
class ScratchCarver {
 public:
  explicit ScratchCarver(std::uintptr_t start) : next_(start) {}

  template <typename T>
  T* take(std::size_t count) {
    T* part = reinterpret_cast<T*>(next_);
    next_ += lineAbove(count * sizeof(T));
    return part;
  }
  std::uintptr_t end() const { return next_; }

 private:
  std::uintptr_t next_;
};

}  // namespace sm_kernel
