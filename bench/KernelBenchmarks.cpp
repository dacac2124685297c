// MaponiA3 against the checked entry SM_update (with dense and with padded
// columns) and its workspace entry, the dense formulation of its arithmetic,
// LAPACK re-inversion, BLAS rank-one updates, the Woodbury block update and
// one copy of the matrix, on the same inputs in the same run, for n in {64,
// 256, 512, 1024, 2048} and m in {1, 4, 16, 64}; MaponiA3 on inputs with a
// NaN, an infinity or a zero last denominator beside the clean ones; and the
// small sizes' grid (SmallSizes.hpp). Prints every case's median, its ratio
// to MaponiA3's, MaponiA3's peak scratch and the targets.
//
// Usage: kernel_benchmarks [Google Benchmark flags] [--timings_out=FILE]
// (bench/run_pairings.sh runs it once per pairing of OpenBLAS kernels and
// vector build: AVX-512 against SkylakeX, AVX against Haswell.)
// FILE receives "method n m milliseconds" lines for bench/timings.gp.
// Standard error shows how many repetitions are done and the time so far.
//
// The repetitions of all cases run in a random interleaved order unless
// --benchmark_enable_random_interleaving=false is given, so that a slow
// spell of a shared machine falls on every method alike rather than on the
// cases that happen to run through it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchmarkRun.hpp"
#include "Blas.hpp"
#include "Methods.hpp"
#include "Problem.hpp"
#include "Progress.hpp"
#include "ScratchCounter.hpp"
#include "SmallSizes.hpp"
#include "Summary.hpp"
#include "sherman_morrison.h"

namespace {

using bench::CaseKey;
using bench::Method;
using bench::MethodKind;

constexpr std::uint32_t kOrders[] = {64, 256, 512, 1024, 2048};
constexpr std::uint32_t kUpdateCounts[] = {1, 4, 16, 64};
constexpr double kMinSeconds = 0.05;  // per repetition, for the cases timed by iterations

// The dense formulation costs about m n^3 multiply-adds: it runs up to
// n = 512 and 2^31 of them, a few seconds a call.
bool denseRuns(std::uint32_t n, std::uint32_t m) {
  return n <= 512 && static_cast<double>(m) * n * n * n <= 2147483648.0;
}

// MaponiA3 on inputs with a NaN, an infinity or a zero last denominator:
// n = 512 and 1024, m = 16.
bool uncleanRuns(std::uint32_t n, std::uint32_t m) { return (n == 512 || n == 1024) && m == 16; }

// Largest |x - expected| over largest |expected|.
double relativeDifference(const std::vector<double>& x, const std::vector<double>& expected) {
  double difference = 0.0, size = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    difference = std::fmax(difference, std::fabs(x[i] - expected[i]));
    size = std::fmax(size, std::fabs(expected[i]));
  }
  return difference / size;
}

// A method's result must be MaponiA3's: the same bits for the dense
// formulation and the checked entry, the same to rounding for the others.
const char* checkResult(MethodKind kind, const Method& method, const bench::Problem& p) {
  // The tests compare MaponiA3 with the dense formulation on such inputs.
  if (kind == MethodKind::Copy || bench::onUncleanInput(kind)) return nullptr;
  const std::vector<double>& result = method.result();
  if (kind == MethodKind::Dense || kind == MethodKind::MaponiA3 || kind == MethodKind::Checked ||
      kind == MethodKind::CheckedPadded || kind == MethodKind::Workspace) {
    return std::memcmp(result.data(), p.expected.data(), result.size() * sizeof(double)) == 0
               ? nullptr
               : "result differs from MaponiA3's in its bits";
  }
  return relativeDifference(result, p.expected) <= 1e-9 ? nullptr
                                                        : "result differs from MaponiA3's";
}

// What the first run of a case found: an error, or none and the kernel's
// peak scratch.
struct FirstRun {
  const char* error = nullptr;
  double scratchBytes = 0.0;
};

// Google Benchmark calls a case several times (to find its number of
// iterations, and once per repetition); the result is checked and the
// scratch counted on the first call only.
FirstRun firstRun(MethodKind kind, const bench::Problem& p, Method& method) {
  static std::map<CaseKey, FirstRun> seen;
  const CaseKey key{kind, p.n, p.m};
  auto found = seen.find(key);
  if (found != seen.end()) return found->second;
  FirstRun first;
  method.restore();
  if (!method.run()) {
    first.error = "LAPACK, SM_update or the workspace entry reported a failure";
  } else {
    first.error = checkResult(kind, method, p);
  }
  if (!first.error && kind == MethodKind::MaponiA3) {
    method.restore();
    scratch_counter::start();
    method.run();
    first.scratchBytes = static_cast<double>(scratch_counter::peakSinceStart());
  }
  return seen[key] = first;
}

void runCase(benchmark::State& state, const std::string& name, const bench::MethodInfo& info,
             std::uint32_t n, std::uint32_t m) {
  const MethodKind kind = info.kind;
  const bench::Problem& p = bench::problemFor(n, m, info.input);
  Method method(kind, p);
  const FirstRun first = firstRun(kind, p, method);
  if (first.error) {
    bench::progress::callDone(name, 0.0, true);
    return state.SkipWithError(first.error);
  }
  if (kind == MethodKind::MaponiA3) state.counters["scratch_bytes"] = first.scratchBytes;
  double measured = 0.0;
  for (auto _ : state) {
    method.restore();
    const auto start = std::chrono::steady_clock::now();
    method.run();
    const auto end = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    measured += seconds;
  }
  bench::progress::callDone(name, measured, false);
}

// Registers one case under the name it gets in `cases`.
void registerCase(std::map<std::string, CaseKey>& cases, const bench::MethodInfo& method,
                  std::uint32_t n, std::uint32_t m) {
  const std::string name =
      std::string(method.name) + "/n:" + std::to_string(n) + "/m:" + std::to_string(m);
  if (cases.count(name)) return;  // both grids hold it
  const MethodKind kind = method.kind;
  auto* benchmark = benchmark::RegisterBenchmark(
      name.c_str(), [=](benchmark::State& state) { runCase(state, name, method, n, m); });
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
  const bool dense = kind == MethodKind::Dense;
  const int repetitions = dense ? 3 : 9, iterations = dense ? 1 : 0;
  if (dense) {
    benchmark->Iterations(iterations);
  } else {
    benchmark->MinTime(kMinSeconds);
  }
  benchmark->Repetitions(repetitions);
  bench::progress::expect(name, repetitions, iterations, kMinSeconds);
  cases[name] = CaseKey{kind, n, m};
}

// Registers every case, the small sizes' grid too; returns the cases by
// benchmark name.
std::map<std::string, CaseKey> registerCases() {
  std::map<std::string, CaseKey> cases;
  for (std::uint32_t n : kOrders) {
    for (std::uint32_t m : kUpdateCounts) {
      for (const bench::MethodInfo& method : bench::kMethods) {
        if (method.kind == MethodKind::Dense && !denseRuns(n, m)) continue;
        if (bench::onUncleanInput(method.kind) && !uncleanRuns(n, m)) continue;
        if (bench::onSmallSizesOnly(method.kind)) continue;
        registerCase(cases, method, n, m);
      }
    }
  }
  for (const auto& [n, m] : bench::smallSizes())
    for (const bench::MethodInfo& method : bench::kMethods)
      if (bench::onSmallSizes(method.kind)) registerCase(cases, method, n, m);
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  openblas_set_num_threads(1);
  std::string timingsPath;
  if (!bench::initializeInterleaved(argc, argv, "timings_out", timingsPath)) return 2;
  // The pairing of this run: OpenBLAS's kernels (OPENBLAS_CORETYPE) and the
  // kernel's vector build (SM_VECTOR_BUILD); run_pairings.sh runs both.
  std::cout << "OpenBLAS " << openblas_get_config() << ", " << openblas_get_corename()
            << " kernels, 1 thread; the kernel's " << SM_vectorBuild() << " build\n";
  bench::Summary summary;
  bench::SummaryReporter reporter(summary, registerCases());
  bench::progress::start(benchmark::GetBenchmarkFilter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::progress::finish();
  summary.printTable(std::cout);
  summary.printUncleanTable(std::cout);
  summary.printTargets(std::cout);
  bench::printSmallSizes(summary, std::cout);
  if (!timingsPath.empty()) summary.writeTimings(timingsPath);
  benchmark::Shutdown();
  return 0;
}
