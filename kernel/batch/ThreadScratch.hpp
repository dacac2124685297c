// One thread's scratch, kept from one problem to the next and from one batch
// to the next: a population of one size asks the free store once per thread
// and then never again, and the block stays in that thread's caches.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace sm_batch {

class ThreadScratch {
 public:
  // A block of at least `bytes` bytes, or null when none can be had (the
  // block held before is then gone as well).
  void* reserve(std::size_t bytes) noexcept {
    if (bytes > bytes_) {
      release();
      block_.reset(new (std::nothrow) unsigned char[bytes]);
      if (block_) bytes_ = bytes;
    }
    return block_.get();
  }
  std::size_t bytes() const noexcept { return bytes_; }
  void release() noexcept {
    block_.reset();
    bytes_ = 0;
  }

 private:
  std::unique_ptr<unsigned char[]> block_;
  std::size_t bytes_ = 0;
};

}  // namespace sm_batch
