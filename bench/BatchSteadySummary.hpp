// The steady-state walker benchmark's report: walker updates per second by
// method, n, m and thread count (medians over the rounds), the batch beside
// the user's loop (the median of their ratio within each round) and the
// copy, and the target lines, each "met" or "not met".
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BatchSteadyWalkers.hpp"

namespace bench {

struct SteadyKey {
  SteadyKind kind;
  std::uint32_t n, m;  // m is 0 for the copy, which has no updates
  int threads;
  bool operator<(const SteadyKey& other) const {
    return std::tie(n, m, threads, kind) < std::tie(other.n, other.m, other.threads, other.kind);
  }
};

class SteadySummary {
 public:
  // One measurement: walker updates per second, negative if none.
  void record(const SteadyKey& key, double updatesPerSecond) {
    rates_[key].push_back(updatesPerSecond);
  }
  // The batch's throughput over the user's loop's, measured one right after
  // the other.
  void recordRatio(std::uint32_t n, std::uint32_t m, int threads, double ratio) {
    ratios_[{n, m, threads}].push_back(ratio);
  }
  void printTable(std::ostream& out) const;
  void printTargets(std::ostream& out) const;
  // "method n m threads updates_per_second" lines (medians).
  void writeData(const std::string& path) const;

 private:
  // Medians over the rounds, or a negative value if not measured.
  double rate(SteadyKind kind, std::uint32_t n, std::uint32_t m, int threads) const;
  double ratio(std::uint32_t n, std::uint32_t m, int threads) const;
  std::map<SteadyKey, std::vector<double>> rates_;
  std::map<std::tuple<std::uint32_t, std::uint32_t, int>, std::vector<double>> ratios_;
};

}  // namespace bench
