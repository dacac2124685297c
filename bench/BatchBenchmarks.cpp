// Throughput of the batched entry against the number of threads: matrices
// updated per second for a batch of walkers (independent inverses), n in
// {64, 256, 1024}, m in {1, 16}, on 1, 2, 4, 8 threads and all processors,
// beside the same batch done by the BLAS peers (dgemv + dger, Woodbury)
// called once per walker inside an OpenMP loop of the same schedule, with
// OpenBLAS on one thread per call. Prints the table, the targets and, with
// --batch_out=FILE, the data of bench/batch_speedup.gp.
//
// Usage: batch_benchmarks [Google Benchmark flags] [--batch_out=FILE]
//
// The repetitions of all cases run interleaved in a random order, as in
// kernel_benchmarks, so that a slow spell of the shared machine falls on
// every method and thread count alike.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BatchSummary.hpp"
#include "BatchWalkers.hpp"
#include "BenchmarkRun.hpp"
#include "Blas.hpp"
#include "Problem.hpp"

namespace {

using bench::BatchKey;
using bench::BatchKind;

constexpr std::uint32_t kOrders[] = {64, 256, 1024};
constexpr std::uint32_t kUpdateCounts[] = {1, 16};

// Walkers per batch: enough for every thread count to get several (120 is
// a multiple of 1, 2, 4, 8 and 15), fewer where each is large (30 inverses
// of order 1024 take 240 MiB).
const std::map<std::uint32_t, std::uint32_t> kWalkers = {{64, 480}, {256, 120}, {1024, 30}};

std::vector<int> threadCounts() {
  std::set<int> counts = {1, 2, 4, 8, omp_get_num_procs()};
  return {counts.begin(), counts.end()};
}

void runCase(benchmark::State& state, BatchKind kind, std::uint32_t n, std::uint32_t m,
             int threads) {
  const bench::Problem& p = bench::problemFor(n, m);
  bench::Walkers walkers(kind, p, kWalkers.at(n));
  walkers.restore();
  if (!walkers.run(threads) || !walkers.resultsMatch())
    return state.SkipWithError("a walker's result differs from MaponiA3's");
  for (auto _ : state) {
    walkers.restore();
    const auto start = std::chrono::steady_clock::now();
    walkers.run(threads);
    const auto end = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["matrices_per_second"] =
      benchmark::Counter(kWalkers.at(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

std::map<std::string, BatchKey> registerCases() {
  std::map<std::string, BatchKey> cases;
  for (std::uint32_t n : kOrders)
    for (std::uint32_t m : kUpdateCounts)
      for (int threads : threadCounts())
        for (const bench::BatchMethodInfo& method : bench::kBatchMethods) {
          const std::string name = std::string(method.name) + "/n:" + std::to_string(n) +
                                   "/m:" + std::to_string(m) + "/threads:" + std::to_string(threads);
          const BatchKind kind = method.kind;
          benchmark::RegisterBenchmark(name.c_str(),
                                       [=](benchmark::State& state) {
                                         runCase(state, kind, n, m, threads);
                                       })
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond)
              ->MinTime(0.05)
              ->Repetitions(9)
              ->ReportAggregatesOnly(true);
          cases[name] = BatchKey{kind, n, m, threads};
        }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  openblas_set_num_threads(1);
  std::string dataPath;
  if (!bench::initializeInterleaved(argc, argv, "batch_out", dataPath)) return 2;
  std::cout << "OpenBLAS " << openblas_get_config() << ", 1 thread per call; "
            << omp_get_num_procs() << " processors\n";
  bench::BatchSummary summary(kWalkers);
  bench::BatchReporter reporter(summary, registerCases());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary.printTable(std::cout);
  summary.printTargets(std::cout);
  if (!dataPath.empty()) summary.writeData(dataPath);
  benchmark::Shutdown();
  return 0;
}
