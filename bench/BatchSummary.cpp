// The throughput benchmark's report: medians by case, speed-ups, targets and
// the plot's data file.
#include "BatchSummary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

namespace bench {
namespace {

// Reports the recorded time of each case as matrices per second, in a table, in target lines and
// in a data file. BatchReporter supplies the times: it finds the case by benchmark name and
// records its median in seconds. throughput turns that into a rate and answers -1 for a case
// without a usable time, which the printing code shows as a dash, skips or calls not measured. The
// benchmarks therefore have to run before the output methods are called.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The case the targets are set on.
constexpr std::uint32_t kTargetN = 256, kTargetM = 16;
constexpr int kTargetThreads = 8;
constexpr double kEfficiency = 0.7;

}  // namespace

double BatchSummary::throughput(BatchKind kind, std::uint32_t n, std::uint32_t m,
                                int threads) const {
  auto found = seconds_.find(BatchKey{kind, n, m, threads});
  if (found == seconds_.end() || found->second <= 0) return -1.0;
  // 480 walkers in 0.02 s give 24000 per second. at() throws for an unknown order, so each
  // measured n needs an entry in walkers_.
  return walkers_.at(n) / found->second;
}

void BatchSummary::printTable(std::ostream& out) const {
  std::set<std::tuple<std::uint32_t, std::uint32_t, int>> rows;
  // Keys of all methods count, so a row appears even if only a peer was measured; the kernel's
  // cells are then dashes.
  for (const auto& [key, seconds] : seconds_) rows.insert({key.n, key.m, key.threads});
  out << "\nMatrices updated per second (medians); the kernel's speed-up over its one-thread "
         "throughput; (x) is a peer's throughput over the kernel's.\n";
  char line[256];
  // The kernel's column takes its title from entry 0 of kBatchMethods, so the kernel has to stay
  // first there.
  std::snprintf(line, sizeof line, "%5s %3s %7s %8s %15s %8s", "n", "m", "threads", "walkers",
                kBatchMethods[0].label, "speed-up");
  out << line;
  for (const BatchMethodInfo& method : kBatchMethods)
    if (method.kind != BatchKind::Kernel) {
      std::snprintf(line, sizeof line, " %22s", method.label);
      out << line;
    }
  out << "\n";
  for (const auto& [n, m, threads] : rows) {
    const double ours = throughput(BatchKind::Kernel, n, m, threads);
    const double single = throughput(BatchKind::Kernel, n, m, 1);
    std::snprintf(line, sizeof line, "%5u %3u %7d %8u %15s %8s", n, m, threads, walkers_.at(n),
                  ours > 0 ? format("%.4g", ours).c_str() : "-",
                  ours > 0 && single > 0 ? format("%.2f", ours / single).c_str() : "-");
    out << line;
    // Same order and width as the header loop, which keeps the peers' columns under their titles.
    for (const BatchMethodInfo& method : kBatchMethods) {
      if (method.kind == BatchKind::Kernel) continue;
      const double other = throughput(method.kind, n, m, threads);
      std::string cell = "-";
      if (other > 0) {
        cell = format("%.4g", other);
        if (ours > 0) cell += " (" + format("%.3g", other / ours) + "x)";
      }
      std::snprintf(line, sizeof line, " %22s", cell.c_str());
      out << line;
    }
    out << "\n";
  }
}

void BatchSummary::printTargets(std::ostream& out) const {
  out << "\nTargets (medians of this run):\n";
  char line[256];
  const double single = throughput(BatchKind::Kernel, kTargetN, kTargetM, 1);
  const double eight = throughput(BatchKind::Kernel, kTargetN, kTargetM, kTargetThreads);
  // Both rates are needed for the ratio. The goal is 0.7 * 8 = 5.6, so 100 per second on one
  // thread asks for 560 on eight.
  if (single > 0 && eight > 0) {
    const double speedup = eight / single;
    std::snprintf(line, sizeof line,
                  "  n=%u m=%u: %d threads give at least %.1fx the one-thread throughput: %.2fx, %s\n",
                  kTargetN, kTargetM, kTargetThreads, kEfficiency * kTargetThreads, speedup,
                  speedup >= kEfficiency * kTargetThreads ? "met" : "short");
  } else {
    std::snprintf(line, sizeof line, "  n=%u m=%u: %d-thread speed-up: not measured in this run\n",
                  kTargetN, kTargetM, kTargetThreads);
  }
  out << line;
  std::set<int> threadCounts;
  for (const auto& [key, seconds] : seconds_)
    if (key.n == kTargetN && key.m == kTargetM) threadCounts.insert(key.threads);
  for (int threads : threadCounts) {
    const double ours = throughput(BatchKind::Kernel, kTargetN, kTargetM, threads);
    // A missing peer also yields -1 and loses to a real rate in max, so best stays -1 only when no
    // peer has a rate at this thread count.
    double best = -1.0;
    for (const BatchMethodInfo& method : kBatchMethods)
      if (method.kind != BatchKind::Kernel)
        best = std::max(best, throughput(method.kind, kTargetN, kTargetM, threads));
    if (ours <= 0 || best <= 0) continue;
    std::snprintf(line, sizeof line,
                  "  n=%u m=%u, %d threads: SM_updateBatch has at least the throughput of the "
                  "better BLAS peer: %.3gx, %s\n",
                  kTargetN, kTargetM, threads, ours / best, ours >= best ? "met" : "short");
    out << line;
  }
}

void BatchSummary::writeData(const std::string& path) const {
  std::ofstream file(path);
  file << "# method n m threads matrices_per_second speedup_over_its_one_thread\n";
  for (const auto& [key, seconds] : seconds_) {
    const double ours = throughput(key.kind, key.n, key.m, key.threads);
    // The baseline is the method's own one-thread rate, so a peer is scaled against itself and not
    // against the kernel; without a baseline the column holds -1.
    const double single = throughput(key.kind, key.n, key.m, 1);
    for (const BatchMethodInfo& method : kBatchMethods)
      if (method.kind == key.kind)
        file << method.name << ' ' << key.n << ' ' << key.m << ' ' << key.threads << ' ' << ours
             << ' ' << (single > 0 ? ours / single : -1.0) << '\n';
  }
}

// The lambda owns the name map but only refers to the summary, which must outlive the reporter.
BatchReporter::BatchReporter(BatchSummary& summary, std::map<std::string, BatchKey> cases)
    : MedianReporter([&summary, cases = std::move(cases)](const Run& median) {
        auto found = cases.find(median.run_name.function_name);
        if (found == cases.end()) return;
        // The time comes in the benchmark's own unit and the multiplier is units per second: 20 ms
        // / 1000 is recorded as 0.02 s.
        summary.record(found->second, median.GetAdjustedRealTime() /
                                          benchmark::GetTimeUnitMultiplier(median.time_unit));
      }) {}

}  // namespace bench
