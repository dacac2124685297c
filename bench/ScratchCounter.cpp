// Replacement operator new / delete: malloc and free with a header in front
// of each block that records its size, and a running count of the bytes in
// use and their peak.
#include "ScratchCounter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Keeps the block that follows it aligned as malloc's own blocks are.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* obtain(std::size_t bytes) {
  char* block = static_cast<char*>(std::malloc(kHeader + bytes));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = bytes;
  const std::size_t now = inUse.fetch_add(bytes) + bytes;
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  inUse.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

namespace scratch_counter {

void start() {
  base = inUse.load();
  peak = base.load();
}

std::size_t peakSinceStart() { return peak.load() - base.load(); }

}  // namespace scratch_counter

void* operator new(std::size_t bytes) { return obtain(bytes); }
void* operator new[](std::size_t bytes) { return obtain(bytes); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
