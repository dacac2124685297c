// A walker moving one column at a time, half of its proposals accepted, for
// n in {64, 256, 1024}, followed four ways: (a) copy the inverse, SM_update
// with m = 1, copy back on rejection; (b) SM_updateRatio first, SM_update
// only on acceptance; (c) SM_Delayed with a delay of 4, 16 or 32; (d) the
// ratio by ddot and dgemv + dger on acceptance. Prints the time per proposal
// of each, and the targets.
//
// Usage: walker_benchmarks [Google Benchmark flags]
//
// One thread (OpenBLAS too); the repetitions of all cases run interleaved
// in a random order, as in kernel_benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "BenchmarkRun.hpp"
#include "Blas.hpp"
#include "WalkerMoves.hpp"

namespace {

using bench::WalkMethod;
using bench::WalkMethodInfo;

constexpr std::uint32_t kOrders[] = {64, 256, 1024};
constexpr std::uint32_t kProposals = 256;

const bench::Walk& walkFor(std::uint32_t n) {
  static std::map<std::uint32_t, bench::Walk> walks;
  auto found = walks.find(n);
  if (found == walks.end()) found = walks.emplace(n, bench::makeWalk(n, kProposals)).first;
  return found->second;
}

// The result of the first way, which every other must match: (b) bit for
// bit (the same calls of SM_update), (c) and (d) to 1e-9.
bool matchesCopyAndUpdate(const bench::Walk& walk, const WalkMethodInfo& how,
                          const std::vector<double>& result) {
  static std::map<std::uint32_t, std::vector<double>> expected;
  if (!expected.count(walk.n)) {
    bench::WalkRunner first(walk, bench::kWalkMethods[0]);
    first.restore();
    if (!first.run()) return false;
    expected[walk.n] = first.inverse();
  }
  const std::vector<double>& want = expected[walk.n];
  const double tolerance = how.method == WalkMethod::RatioFirst ? 0.0 : 1e-9;
  for (std::size_t i = 0; i < want.size(); i++)
    if (!(std::fabs(want[i] - result[i]) <= tolerance)) return false;
  return true;
}

void runCase(benchmark::State& state, const WalkMethodInfo& how, std::uint32_t n) {
  const bench::Walk& walk = walkFor(n);
  bench::WalkRunner runner(walk, how);
  runner.restore();
  if (!runner.run() || !matchesCopyAndUpdate(walk, how, runner.inverse()))
    return state.SkipWithError("the walk's inverse differs from copy+update's");
  for (auto _ : state) {
    runner.restore();
    const auto start = std::chrono::steady_clock::now();
    runner.run();
    const auto end = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

using Key = std::pair<std::uint32_t, std::size_t>;  // n, index in kWalkMethods

// Microseconds per proposal, by case.
class WalkSummary {
 public:
  void record(const Key& key, double seconds) { perProposal_[key] = seconds * 1e6 / kProposals; }
  double time(std::uint32_t n, std::size_t method) const {
    const auto found = perProposal_.find({n, method});
    return found == perProposal_.end() ? -1.0 : found->second;
  }
  // The fastest delay at order n, as an index in kWalkMethods.
  std::size_t bestDelayed(std::uint32_t n) const {
    std::size_t best = 2;
    for (std::size_t i = 2; i <= 4; i++)
      if (time(n, i) > 0 && (time(n, best) < 0 || time(n, i) < time(n, best))) best = i;
    return best;
  }
  void printTable(std::ostream& out) const;
  void printTargets(std::ostream& out) const;

 private:
  std::map<Key, double> perProposal_;
};

void WalkSummary::printTable(std::ostream& out) const {
  out << "\nMicroseconds per proposal (medians); in parentheses the time of (a) over it\n";
  out << "| n |";
  for (const WalkMethodInfo& how : bench::kWalkMethods) out << " " << how.name << " |";
  out << "\n|---:|";
  for (std::size_t i = 0; i < std::size(bench::kWalkMethods); i++) out << "---:|";
  out << "\n";
  char cell[64];
  for (std::uint32_t n : kOrders) {
    out << "| " << n << " |";
    for (std::size_t i = 0; i < std::size(bench::kWalkMethods); i++) {
      const double t = time(n, i);
      if (t < 0) {
        out << " - |";
        continue;
      }
      std::snprintf(cell, sizeof cell, " %.4g (%.3gx) |", t, time(n, 0) / t);
      out << cell;
    }
    out << "\n";
  }
}

void printTarget(std::ostream& out, const std::string& what, double figure, double least) {
  char line[256];
  const bool measured = figure > 0 && std::isfinite(figure);
  std::snprintf(line, sizeof line, "%s: %.3gx, %s\n", what.c_str(), figure,
                !measured ? "not measured" : figure >= least ? "met" : "not met");
  out << line;
}

void WalkSummary::printTargets(std::ostream& out) const {
  out << "\n";
  for (std::uint32_t n : kOrders)
    printTarget(out, "n=" + std::to_string(n) + ": ratio first is at least 2x faster than copy+update",
                time(n, 0) / time(n, 1), 2.0);
  for (std::uint32_t n : kOrders) {
    const std::size_t best = bestDelayed(n);
    const double least = n >= 256 ? 1.5 : 1.0;
    char what[160];
    std::snprintf(what, sizeof what, "n=%u: the best delay (%s) is %s ratio first", n,
                  bench::kWalkMethods[best].name,
                  n >= 256 ? "at least 1.5x faster than" : "no slower than");
    printTarget(out, what, time(n, 1) / time(n, best), least);
  }
  for (std::uint32_t n : kOrders) {
    const std::size_t best = bestDelayed(n);
    char what[160];
    std::snprintf(what, sizeof what, "n=%u: the best delay (%s) is ahead of ddot+dgemv+dger", n,
                  bench::kWalkMethods[best].name);
    printTarget(out, what, time(n, 5) / time(n, best), 1.0);
  }
}

std::map<std::string, Key> registerCases() {
  std::map<std::string, Key> cases;
  for (std::uint32_t n : kOrders)
    for (std::size_t i = 0; i < std::size(bench::kWalkMethods); i++) {
      const WalkMethodInfo how = bench::kWalkMethods[i];
      std::string name = std::string(how.name) + "/n:" + std::to_string(n);
      std::replace(name.begin(), name.end(), ' ', '_');
      benchmark::RegisterBenchmark(name.c_str(),
                                   [=](benchmark::State& state) { runCase(state, how, n); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.05)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
      cases[name] = Key{n, i};
    }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  openblas_set_num_threads(1);
  std::string unused;
  if (!bench::initializeInterleaved(argc, argv, "unused", unused)) return 2;
  std::cout << "OpenBLAS " << openblas_get_config() << ", 1 thread; " << kProposals
            << " proposals a walk, half of them accepted\n";
  WalkSummary summary;
  const std::map<std::string, Key> cases = registerCases();
  bench::MedianReporter reporter([&](const benchmark::BenchmarkReporter::Run& median) {
    const auto found = cases.find(median.run_name.function_name);
    if (found != cases.end())
      summary.record(found->second, median.GetAdjustedRealTime() /
                                        benchmark::GetTimeUnitMultiplier(median.time_unit));
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary.printTable(std::cout);
  summary.printTargets(std::cout);
  benchmark::Shutdown();
  return 0;
}
