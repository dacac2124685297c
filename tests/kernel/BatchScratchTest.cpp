// The batch asks nothing of the free store once a population of one size
// has run on its threads, whichever batched entry runs it: each thread, the
// library's and the caller's, keeps its scratch from one batch to the next.
// (A thread that was late for the first batch, which then ran without it,
// asks in the first batch it joins: at most once a thread, however many
// batches follow.) Its own executable: it replaces the global allocation
// functions with ones that count, from any thread.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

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

using kernel_test::BatchEntry;

// Requests made by the batches after the first, on `threads` threads.
std::uint64_t requestsAfterTheFirst(kernel_test::Population& population, int threads,
                                    BatchEntry entry) {
  std::uint64_t made = 0;
  for (int call = 0; call < 30; ++call) {
    population.restore();
    const std::uint64_t before = requests.load();
    EXPECT_EQ(population.run(threads, entry), SM_SUCCESS);
    if (call > 0) made += requests.load() - before;
  }
  return made;
}

// Every batched entry keeps its threads' scratch the same way (the ratio
// batch needs none at these sizes).
class BatchScratch : public ::testing::TestWithParam<BatchEntry> {};

TEST_P(BatchScratch, NoRequestOnceAPopulationHasRun) {
  const BatchEntry entry = GetParam();
  kernel_test::Population population(120, 24, 4);
  for (int threads : {1, 4, 7}) {
    EXPECT_LE(requestsAfterTheFirst(population, threads, entry), threads - 1u)
        << threads << " threads";
    EXPECT_TRUE(population.updated(entry));
  }
  if (entry == BatchEntry::ratio) return;
  // Once released, the first batch asks again.
  SM_releaseBatchScratch();
  population.restore();
  const std::uint64_t before = requests.load();
  EXPECT_EQ(population.run(4, entry), SM_SUCCESS);
  EXPECT_GT(requests.load(), before);
}

INSTANTIATE_TEST_SUITE_P(Entries, BatchScratch, ::testing::ValuesIn(kernel_test::kBatchEntries),
                         [](const auto& info) { return std::string(kernel_test::nameOf(info.param)); });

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
