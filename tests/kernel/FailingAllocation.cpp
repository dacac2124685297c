// Replacement operator new / delete: plain malloc and free, with a count of
// the requests met and of the blocks alive, and failure on request. The
// nothrow forms are replaced as well: the kernel asks for some of its storage
// through them, and a sanitizer's own nothrow forms would neither be counted
// nor fail on request, and would hand out blocks that the replaced delete
// cannot take back.
#include "FailingAllocation.hpp"

#include <cstdlib>
#include <new>

namespace {

bool armed = false;
std::uint64_t untilFailure = 0;
std::uint64_t met = 0;
std::int64_t live = 0;

void* obtain(std::size_t bytes) {
  if (armed) {
    if (untilFailure == 0) throw std::bad_alloc();
    --untilFailure;
  }
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  ++met;
  ++live;
  return block;
}

void* obtainOrNull(std::size_t bytes) noexcept {
  try {
    return obtain(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void release(void* block) {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

}  // namespace

namespace failing_allocation {

void failAfter(std::uint64_t count) {
  untilFailure = count;
  armed = true;
}
void neverFail() { armed = false; }
std::uint64_t requestsMet() { return met; }
std::int64_t liveBlocks() { return live; }

}  // namespace failing_allocation

void* operator new(std::size_t bytes) { return obtain(bytes); }
void* operator new[](std::size_t bytes) { return obtain(bytes); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return obtainOrNull(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return obtainOrNull(bytes);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
