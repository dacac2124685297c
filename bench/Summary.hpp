// The medians of a benchmark run gathered by case, and what is printed from
// them: each case's time beside MaponiA3's with the ratio, the targets, and
// a data file for the plot.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BenchmarkRun.hpp"
#include "Methods.hpp"

namespace bench {

struct CaseKey {
  MethodKind kind;
  std::uint32_t n, m;
  bool operator<(const CaseKey& other) const {
    return std::tie(n, m, kind) < std::tie(other.n, other.m, other.kind);
  }
};

struct CaseResult {
  double seconds = 0.0;
  double scratchBytes = -1.0;  // measured for the kernel only
};

class Summary {
 public:
  void record(const CaseKey& key, const CaseResult& result) { results_[key] = result; }
  // One line per (n, m): MaponiA3's median and scratch, then every other
  // method's median and its ratio to MaponiA3's.
  void printTable(std::ostream& out) const;
  // MaponiA3's median on each input that is not clean, beside its median on
  // the clean input of the same size, with the ratio.
  void printUncleanTable(std::ostream& out) const;
  // Each target with the measured figure and whether it is met.
  void printTargets(std::ostream& out) const;
  // "method n m milliseconds" lines, for bench/timings.gp.
  void writeTimings(const std::string& path) const;
  // The median of a case, or null if the run did not measure it.
  const CaseResult* find(MethodKind kind, std::uint32_t n, std::uint32_t m) const;

 private:
  double medianRatio(MethodKind kind) const;
  std::map<CaseKey, CaseResult> results_;
};

// The console reporter, showing only the medians, which it also hands to the
// summary by the case's name.
class SummaryReporter : public MedianReporter {
 public:
  SummaryReporter(Summary& summary, std::map<std::string, CaseKey> cases);
};

}  // namespace bench
