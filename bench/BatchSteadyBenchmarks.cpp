// The batched entry on a population of walkers in steady state: 480
// walkers, n in {16, 32, 64, 128, 256, 512}, m in {1, 4, 16}, stepped again
// and again on 1, 2, 4, 8 threads and all processors, beside the loop a
// user writes around the workspace entry and a parallel copy of the same
// bytes (BatchSteadyWalkers.hpp). Prints the table and the target lines,
// and with --steady_out=FILE the data.
//
// Usage: batch_steady_benchmarks [Google Benchmark flags] [--steady_out=FILE]
//
// Every repetition of every case runs interleaved in a random order, so
// that a slow spell of the shared machine falls on all of them alike. A
// timed series is a number of steps chosen by size, so that each lasts some
// milliseconds on one thread; the population is stepped a few times before
// the first series of a case, so that every series starts in the steady
// state the previous ones left.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BatchSteadySummary.hpp"
#include "BatchSteadyWalkers.hpp"
#include "BenchmarkRun.hpp"
#include "Blas.hpp"
#include "Problem.hpp"

namespace {

using bench::SteadyKey;
using bench::SteadyKind;

constexpr std::uint32_t kOrders[] = {16, 32, 64, 128, 256, 512};
constexpr std::uint32_t kUpdateCounts[] = {1, 4, 16};

std::vector<int> threadCounts() {
  std::set<int> counts = {1, 2, 4, 8, omp_get_num_procs()};
  return {counts.begin(), counts.end()};
}

// Steps in a timed series: 2^27 / (walkers n^2 (m + 1)), some tens of
// milliseconds on one thread, and at least one step.
// some 10 ms on one thread, and at least one step.
std::uint32_t stepsFor(std::uint32_t n, std::uint32_t m) {
  const double work = static_cast<double>(n) * n * (m + 1) * bench::kSteadyWalkers;
  const double steps = (1 << 24) * 8.0 / work;
  return steps < 1 ? 1 : static_cast<std::uint32_t>(steps);
}

// Idle threads of either side spin before they sleep: OpenMP's for some
// milliseconds after a region (about 9 ms here), the batch's for 1 ms.
// Interleaved, a case would share the processors with the spinning threads
// of the case before it, which a program using one of them does not have;
// each case starts after they have gone to sleep.
constexpr std::chrono::milliseconds kSettle{30};

void runCase(benchmark::State& state, SteadyKind kind, std::uint32_t n, std::uint32_t m,
             int threads) {
  std::this_thread::sleep_for(kSettle);
  bench::SteadySteps steps(bench::populationFor(n), bench::problemFor(n, m));
  if (kind == SteadyKind::Batch && !steps.batchMatches(threads))
    return state.SkipWithError("a walker's result differs from MaponiA3's");
  const std::uint32_t series = stepsFor(n, m);
  if (!steps.run(kind, threads, series < 4 ? 1 : series / 4))
    return state.SkipWithError("an update did not succeed");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = steps.run(kind, threads, series);
    const auto end = std::chrono::steady_clock::now();
    if (!succeeded) return state.SkipWithError("an update did not succeed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

std::map<std::string, std::pair<SteadyKey, double>> registerCases() {
  std::map<std::string, std::pair<SteadyKey, double>> cases;
  const auto add = [&](SteadyKind kind, const char* method, std::uint32_t n, std::uint32_t m,
                       std::uint32_t stepsM, int threads) {
    const std::string name = std::string(method) + "/n:" + std::to_string(n) +
                             (kind == SteadyKind::Copy ? "" : "/m:" + std::to_string(m)) +
                             "/threads:" + std::to_string(threads);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) {
                                   runCase(state, kind, n, stepsM, threads);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.03)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    const double updates = 2.0 * bench::kSteadyWalkers * stepsFor(n, stepsM);
    cases[name] = {SteadyKey{kind, n, kind == SteadyKind::Copy ? 0 : m, threads}, updates};
  };
  for (std::uint32_t n : kOrders)
    for (int threads : threadCounts()) {
      for (std::uint32_t m : kUpdateCounts)
        for (const bench::SteadyMethodInfo& method : bench::kSteadyMethods)
          if (method.kind != SteadyKind::Copy) add(method.kind, method.name, n, m, m, threads);
      // The copy's series as long as the m = 1 one: its bytes do not depend on m.
      add(SteadyKind::Copy, "Copy", n, 0, 1, threads);
    }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataPath;
  if (!bench::initializeInterleaved(argc, argv, "steady_out", dataPath)) return 2;
  // OpenBLAS, which makes the cases' inputs, on the calling thread only: its
  // own threads spin (yielding) after every call it shares out, and would
  // take processors from whichever case runs next.
  openblas_set_num_threads(1);
  std::cout << bench::kSteadyWalkers << " walkers; " << omp_get_num_procs() << " processors\n";
  bench::SteadySummary summary;
  bench::SteadyReporter reporter(summary, registerCases());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary.printTable(std::cout);
  summary.printTargets(std::cout);
  if (!dataPath.empty()) summary.writeData(dataPath);
  benchmark::Shutdown();
  return 0;
}
