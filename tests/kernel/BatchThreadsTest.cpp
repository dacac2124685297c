// The batch's threads as a process sees them: a forked child runs batches
// after its parent did, a process that may start no thread still gets its
// outcomes (both for every batched entry), callers on several threads and inside OpenMP regions take turns,
// and SM_releaseBatchScratch ends the threads.
#include <gtest/gtest.h>
#include <omp.h>
#include <sherman_morrison.h>
#include <sherman_morrison.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <grp.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BatchPopulation.hpp"

namespace {

using kernel_test::Population;

constexpr int kSkipped = 77;

// Runs body() in a forked child and returns its exit status; -1 if it was
// killed, or still running after `timeout` (then killed).
int inChild(const std::function<int()>& body,
            std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Threads of this process.
long threadCount() {
  long count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// The number of threads once those that were joined have left: a joined
// thread may still be listed for a moment after pthread_join returns, until
// the system has taken it down.
long threadCountOnceSettledAt(long expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  long count = threadCount();
  while (count != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threadCount();
  }
  return count;
}

// The fork and thread-limit tests, for each batched entry: all run on the
// library's threads.
class BatchEntryProcess : public ::testing::TestWithParam<kernel_test::BatchEntry> {};

// A child of a process whose batch ran on several threads has none of them;
// its batches run all the same, threaded, and the parent's go on after it.
TEST_P(BatchEntryProcess, ForkedChildRunsBatches) {
  const kernel_test::BatchEntry entry = GetParam();
  Population population(96, 12, 3);
  ASSERT_EQ(population.run(4, entry), SM_SUCCESS);
  ASSERT_TRUE(population.updated(entry));
  const int status = inChild([&] {
    for (int round = 0; round < 3; ++round) {
      population.restore();
      if (population.run(4, entry) != SM_SUCCESS || !population.updated(entry)) return 1;
    }
    // A grandchild, forked after the child's own threaded batch.
    return inChild([&] {
      population.restore();
      return population.run(3, entry) == SM_SUCCESS && population.updated(entry) ? 0 : 1;
    });
  });
  EXPECT_EQ(status, 0) << "(-1: hung past its time, or killed)";
  population.restore();
  EXPECT_EQ(population.run(4, entry), SM_SUCCESS);
  EXPECT_TRUE(population.updated(entry));
}

// Under a process limit that refuses every new thread (as nobody, for root
// is exempt from it), the batch runs on the calling thread and returns.
TEST_P(BatchEntryProcess, RefusedThreadsLeaveTheCallingThread) {
  const kernel_test::BatchEntry entry = GetParam();
  const int status = inChild([entry] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      return kSkipped;
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return kSkipped;
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0)
      return kSkipped;  // the limit is not enforced here
    Population population(40, 9, 2);
    for (int round = 0; round < 2; ++round) {
      population.restore();
      if (population.run(6, entry) != SM_SUCCESS || !population.updated(entry)) return 1;
    }
    SM_releaseBatchScratch();  // asks the system again on the next batch
    population.restore();
    return population.run(0, entry) == SM_SUCCESS && population.updated(entry) ? 0 : 1;
  });
  if (status == kSkipped) GTEST_SKIP() << "no thread limit can be set here";
  EXPECT_EQ(status, 0) << "(-1: hung past its time, or killed)";
}

INSTANTIATE_TEST_SUITE_P(Entries, BatchEntryProcess, ::testing::ValuesIn(kernel_test::kBatchEntries),
                         [](const auto& info) { return std::string(kernel_test::nameOf(info.param)); });

// Callers on their own threads at once, each with its own population: the
// batches take turns on the library's threads, and each is right.
TEST(BatchProcess, CallersOnSeveralThreads) {
  std::vector<Population> populations;
  for (int caller = 0; caller < 4; ++caller) populations.emplace_back(50, 7 + caller, 2, caller);
  std::vector<int> right(populations.size(), 0);
  std::vector<std::thread> callers;
  for (std::size_t caller = 0; caller < populations.size(); ++caller)
    callers.emplace_back([&, caller] {
      for (int round = 0; round < 20; ++round) {
        populations[caller].restore();
        right[caller] += populations[caller].run(3) == SM_SUCCESS && populations[caller].updated();
      }
    });
  for (std::thread& caller : callers) caller.join();
  for (int count : right) EXPECT_EQ(count, 20);
}

// From inside an OpenMP region, with nesting off (the batch runs on each
// region thread alone) and on (the batches take turns on the pool).
TEST(BatchProcess, CallersInsideOpenMPRegions) {
  for (int levels : {1, 2}) {
    omp_set_max_active_levels(levels);
    int wrong = 0;
#pragma omp parallel num_threads(3) reduction(+ : wrong)
    {
      Population population(30, 6, 2, omp_get_thread_num());
      for (int round = 0; round < 5; ++round) {
        population.restore();
        wrong += population.run(4) != SM_SUCCESS || !population.updated();
      }
    }
    EXPECT_EQ(wrong, 0) << "max active levels " << levels;
  }
  omp_set_max_active_levels(1);
}

// The threads stay between batches, and go with SM_releaseBatchScratch;
// a batch after it starts them again.
TEST(BatchProcess, ReleaseEndsTheThreads) {
  SM_releaseBatchScratch();
  const long before = threadCount();
  Population population(64, 8, 2);
  ASSERT_EQ(population.run(5), SM_SUCCESS);
  EXPECT_EQ(threadCount(), before + 4);
  population.restore();
  ASSERT_EQ(population.run(3), SM_SUCCESS);  // fewer threads: the same pool
  EXPECT_EQ(threadCount(), before + 4);
  sherman_morrison::releaseBatchScratch();  // the C++ face
  EXPECT_EQ(threadCountOnceSettledAt(before), before);
  population.restore();
  ASSERT_EQ(population.run(5), SM_SUCCESS);
  EXPECT_TRUE(population.updated());
  SM_releaseBatchScratch();
}

}  // namespace
