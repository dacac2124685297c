// The medians of the throughput benchmark gathered by case, and what is
// printed from them: matrices updated per second for every method and thread
// count, the kernel's speed-up over one thread, the targets, and a data file
// for the plot of the speed-up.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BatchWalkers.hpp"
#include "BenchmarkRun.hpp"

namespace bench {

struct BatchKey {
  BatchKind kind;
  std::uint32_t n, m;
  int threads;
  bool operator<(const BatchKey& other) const {
    return std::tie(n, m, threads, kind) < std::tie(other.n, other.m, other.threads, other.kind);
  }
};

class BatchSummary {
 public:
  // `walkers`: matrices per batch, by n.
  explicit BatchSummary(std::map<std::uint32_t, std::uint32_t> walkers)
      : walkers_(std::move(walkers)) {}
  void record(const BatchKey& key, double seconds) { seconds_[key] = seconds; }
  void printTable(std::ostream& out) const;
  void printTargets(std::ostream& out) const;
  // "method n m threads matrices_per_second speedup" lines.
  void writeData(const std::string& path) const;

 private:
  // Matrices updated per second, or a negative value if not measured.
  double throughput(BatchKind kind, std::uint32_t n, std::uint32_t m, int threads) const;
  std::map<std::uint32_t, std::uint32_t> walkers_;
  std::map<BatchKey, double> seconds_;
};

// The console reporter, showing only the medians, which it also hands to the
// summary by the case's name.
class BatchReporter : public MedianReporter {
 public:
  BatchReporter(BatchSummary& summary, std::map<std::string, BatchKey> cases);
};

}  // namespace bench
