// The cut of a batch into one share a thread: consecutive runs of about
// equal cost, the same cut for the same costs; and draining them from
// several threads at once takes every item exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "Shares.hpp"

namespace {

// The runs the shares are cut into: {first, end} by share.
std::vector<std::pair<std::size_t, std::size_t>> cut(const std::vector<double>& costs,
                                                     unsigned parts) {
  sm_batch::Shares shares;
  EXPECT_TRUE(shares.reserve(parts));
  shares.divide(costs.size(), parts, [&](std::size_t i) { return costs[i]; });
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (unsigned part = 0; part < parts; ++part) runs.push_back({shares.first(part), shares.end(part)});
  return runs;
}

struct CutCase {
  const char* name;
  std::vector<double> costs;
  unsigned parts;
  std::vector<std::size_t> runLengths;
};

TEST(BatchShares, Cuts) {
  const std::vector<CutCase> cases = {
      {"one size, evenly", std::vector<double>(480, 3.0), 8, std::vector<std::size_t>(8, 60)},
      {"one size, unevenly", std::vector<double>(10, 1.0), 4, {2, 3, 2, 3}},
      {"fewer items than parts", std::vector<double>(2, 1.0), 4, {0, 1, 0, 1}},
      {"one large item first", {8, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {1, 8}},
      {"two sizes", {4, 4, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {2, 8}},
      {"nothing", {}, 3, {0, 0, 0}},
  };
  for (const CutCase& c : cases) {
    const auto runs = cut(c.costs, c.parts);
    std::size_t next = 0;
    for (unsigned part = 0; part < c.parts; ++part) {
      EXPECT_EQ(runs[part].first, next) << c.name << ", share " << part << ": consecutive";
      EXPECT_EQ(runs[part].second - runs[part].first, c.runLengths[part])
          << c.name << ", share " << part;
      next = runs[part].second;
    }
    EXPECT_EQ(next, c.costs.size()) << c.name;
    EXPECT_EQ(cut(c.costs, c.parts), runs) << c.name << ": the same cut again";
  }
}

// Threads drain at once, one of them slowed by heavy items: each item is
// taken once, and the others take over the slow thread's share.
TEST(BatchShares, DrainedAtOnce) {
  constexpr unsigned kParts = 6;
  constexpr std::size_t kItems = 6000;
  sm_batch::Shares shares;
  ASSERT_TRUE(shares.reserve(kParts));
  shares.divide(kItems, kParts, [](std::size_t) { return 1.0; });
  std::vector<std::atomic<int>> taken(kItems);
  std::vector<std::size_t> foreign(kParts, 0);
  std::vector<std::thread> threads;
  for (unsigned part = 0; part < kParts; ++part)
    threads.emplace_back([&, part] {
      shares.drain(part, [&](std::size_t i) {
        taken[i].fetch_add(1);
        if (i / (kItems / kParts) != part) ++foreign[part];
        if (i < kItems / kParts) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 1.0;
      });
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < kItems; ++i) ASSERT_EQ(taken[i].load(), 1) << "item " << i;
  std::size_t stolen = 0;
  for (unsigned part = 1; part < kParts; ++part) stolen += foreign[part];
  EXPECT_GT(stolen, 0u) << "nobody took over share 0";
}

// A thread that did more than its share gets more in the next cut, one
// that did less gets less, never nothing; forget() goes back to the even
// cut.
TEST(BatchShares, NextCutFollowsWhatEachThreadDid) {
  sm_batch::Shares shares;
  ASSERT_TRUE(shares.reserve(2));
  const auto evenCost = [](std::size_t) { return 1.0; };
  const auto cutAt = [&] {
    shares.divide(100, 2, evenCost);
    return shares.end(0);
  };
  ASSERT_EQ(cutAt(), 50u);
  shares.drain(0, evenCost);  // thread 0 takes everything; thread 1 never came
  shares.learn();
  const std::size_t moved = cutAt();
  EXPECT_GT(moved, 55u);
  EXPECT_LT(moved, 100u);  // thread 1 keeps a share, to show its speed again
  shares.drain(0, evenCost);  // and again
  shares.learn();
  const std::size_t again = cutAt();
  EXPECT_GT(again, moved);
  EXPECT_LT(again, 100u);
  shares.forget();
  EXPECT_EQ(cutAt(), 50u);
}

}  // namespace
