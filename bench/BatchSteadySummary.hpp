// The steady-state walker benchmark's report: walker updates per second by
// method, n, m and thread count (medians), the batch beside the user's loop
// and the copy, and the target lines, each "met" or "not met".
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "BatchSteadyWalkers.hpp"
#include "BenchmarkRun.hpp"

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
  // `seconds`: the median time of a timed series; `updates`: the walker
  // updates in it.
  void record(const SteadyKey& key, double seconds, double updates) {
    rates_[key] = seconds > 0 ? updates / seconds : -1.0;
  }
  void printTable(std::ostream& out) const;
  void printTargets(std::ostream& out) const;
  // "method n m threads updates_per_second" lines.
  void writeData(const std::string& path) const;

 private:
  // Walker updates per second, or a negative value if not measured.
  double rate(SteadyKind kind, std::uint32_t n, std::uint32_t m, int threads) const;
  std::map<SteadyKey, double> rates_;
};

class SteadyReporter : public MedianReporter {
 public:
  // `cases`: the key of each case by name, and the walker updates of one
  // timed series of it.
  SteadyReporter(SteadySummary& summary, std::map<std::string, std::pair<SteadyKey, double>> cases);
};

}  // namespace bench
