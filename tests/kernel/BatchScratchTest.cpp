// The batch asks nothing of the free store once a population of one size
// has run on its threads: each thread, the library's and the caller's, keeps
// its scratch from one batch to the next. (A thread that was late for the
// first batch, which then ran without it, asks in the first batch it joins:
// at most once a thread, however many batches follow.) Its own executable: it replaces
// the global allocation functions with ones that count, from any thread.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "BatchPopulation.hpp"

namespace {

std::atomic<std::uint64_t> requests{0};

void* obtain(std::size_t bytes) noexcept {
  requests.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* obtainOrThrow(std::size_t bytes) {
  void* block = obtain(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Requests made by the batches after the first, on `threads` threads.
std::uint64_t requestsAfterTheFirst(kernel_test::Population& population, int threads) {
  std::uint64_t made = 0;
  for (int call = 0; call < 30; ++call) {
    population.restore();
    const std::uint64_t before = requests.load();
    EXPECT_EQ(population.run(threads), SM_SUCCESS);
    if (call > 0) made += requests.load() - before;
  }
  return made;
}

TEST(BatchScratch, NoRequestOnceAPopulationHasRun) {
  kernel_test::Population population(120, 24, 4);
  for (int threads : {1, 4, 7}) {
    EXPECT_LE(requestsAfterTheFirst(population, threads), threads - 1u) << threads << " threads";
    EXPECT_TRUE(population.updated());
  }
  // Once released, the first batch asks again.
  SM_releaseBatchScratch();
  population.restore();
  const std::uint64_t before = requests.load();
  EXPECT_EQ(population.run(4), SM_SUCCESS);
  EXPECT_GT(requests.load(), before);
}

}  // namespace

void* operator new(std::size_t bytes) { return obtainOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return obtainOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return obtain(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return obtain(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
