// The steady-state benchmark's table, targets and data file.
#include "BatchSteadySummary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

namespace bench {
namespace {

// Turns the samples of every round into medians, then into a table, target verdicts and a data
// file. Both printing methods first gather the cases that were recorded, then look their figures
// up through rate and ratio. These answer -1 for a case without samples, which the printing code
// shows as a dash or drops. No median is kept, so a lookup sorts a copy of the samples again, and
// output belongs after the last round.
constexpr int kTargetThreads = 8;
constexpr double kEfficiency = 0.7;      // of T times the one-thread throughput
constexpr double kOfTheCopy = 0.9;       // where memory traffic is the limit
constexpr std::uint32_t kSmallestScaled = 32;

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A value of zero or less becomes a dash. A positive over adds value / over in brackets, and
// passing -1 leaves it out: value 300 with over 200 reads "300 (1.5x)".
std::string cell(double value, double over) {
  if (value <= 0) return "-";
  std::string text = format("%.4g", value);
  if (over > 0) text += " (" + format("%.3g", value / over) + "x)";
  return text;
}

// Taken by value because it is sorted here. An even count averages the middle two: {4, 1, 3, 2}
// gives 2.5.
double medianOf(std::vector<double> values) {
  if (values.empty()) return -1.0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

}  // namespace

double SteadySummary::rate(SteadyKind kind, std::uint32_t n, std::uint32_t m, int threads) const {
  // The copy is stored under m = 0, so whatever m a table row asks for has to map to that one
  // entry.
  const auto found = rates_.find(SteadyKey{kind, n, kind == SteadyKind::Copy ? 0 : m, threads});
  return found == rates_.end() ? -1.0 : medianOf(found->second);
}

// The median of per-round ratios can differ from the ratio of the two medians, which may come from
// different rounds.
double SteadySummary::ratio(std::uint32_t n, std::uint32_t m, int threads) const {
  const auto found = ratios_.find({n, m, threads});
  return found == ratios_.end() ? -1.0 : medianOf(found->second);
}

void SteadySummary::printTable(std::ostream& out) const {
  std::set<std::tuple<std::uint32_t, std::uint32_t, int>> rows;
  // Copy keys, with m = 0, would add rows of their own; their figures fill the last column of the
  // other rows instead.
  for (const auto& [key, value] : rates_)
    if (key.kind != SteadyKind::Copy) rows.insert({key.n, key.m, key.threads});
  out << "\nWalker updates per second (medians over the rounds), " << kSteadyWalkers
      << " walkers; the batch's speed-up over its one-thread figure; the batch over the user's\n"
         "loop (the median of their ratio within a round); (x): the copy over SM_updateBatch.\n";
  char line[256];
  std::snprintf(line, sizeof line, "%4s %3s %7s %14s %8s %14s %10s %24s\n", "n", "m", "threads",
                "SM_updateBatch", "speed-up", "user's loop", "batch/loop", "copy (same bytes)");
  out << line;
  for (const auto& [n, m, threads] : rows) {
    const double batch = rate(SteadyKind::Batch, n, m, threads);
    const double single = rate(SteadyKind::Batch, n, m, 1);
    const double paired = ratio(n, m, threads);
    // The temporary strings live until this whole call ends, so their c_str() pointers stay valid
    // while snprintf reads them.
    std::snprintf(line, sizeof line, "%4u %3u %7d %14s %8s %14s %10s %24s\n", n, m, threads,
                  cell(batch, -1).c_str(),
                  batch > 0 && single > 0 ? format("%.2f", batch / single).c_str() : "-",
                  cell(rate(SteadyKind::UserLoop, n, m, threads), -1).c_str(),
                  paired > 0 ? format("%.3f", paired).c_str() : "-",
                  cell(rate(SteadyKind::Copy, n, m, threads), batch).c_str());
    out << line;
  }
}

void SteadySummary::printTargets(std::ostream& out) const {
  std::set<std::pair<std::uint32_t, std::uint32_t>> cells;
  std::set<int> threadCounts;
  for (const auto& [key, value] : rates_)
    if (key.kind == SteadyKind::Batch) {
      cells.insert({key.n, key.m});
      threadCounts.insert(key.threads);
    }
  out << "\nTargets (medians of this run; the batch over the loop paired within each round):\n";
  char line[512];
  for (const auto& [n, m] : cells) {
    std::string ratios;
    double lowest = -1.0;
    for (int threads : threadCounts) {
      const double paired = ratio(n, m, threads);
      if (paired <= 0) continue;
      ratios += " " + format("%.2f", paired);
      // The worst thread count decides, on the unrounded ratio: 0.996 prints as 1.00 and still
      // gives "not met".
      lowest = lowest < 0 ? paired : std::min(lowest, paired);
    }
    if (lowest < 0) continue;
    std::snprintf(line, sizeof line,
                  "  n=%u m=%u: SM_updateBatch at least the user's loop's throughput at every "
                  "thread count:%s, %s\n",
                  n, m, ratios.c_str(), lowest >= 1.0 ? "met" : "not met");
    out << line;
  }
  for (const auto& [n, m] : cells) {
    if (n < kSmallestScaled) continue;
    const double single = rate(SteadyKind::Batch, n, m, 1);
    const double eight = rate(SteadyKind::Batch, n, m, kTargetThreads);
    const double copy = rate(SteadyKind::Copy, n, m, kTargetThreads);
    if (single <= 0 || eight <= 0 || copy <= 0) continue;
    // This is 5.6 times the one-thread rate. If the copy cannot reach it, the goal becomes 0.9 of
    // the copy: with single = 100, a copy of 600 keeps the goal at 560, while a copy of 400 lowers
    // it to 360.
    const double wanted = kEfficiency * kTargetThreads * single;
    if (copy >= wanted)
      std::snprintf(line, sizeof line,
                    "  n=%u m=%u: %d threads give at least %.1fx the one-thread throughput: "
                    "%.2fx, %s\n",
                    n, m, kTargetThreads, kEfficiency * kTargetThreads, eight / single,
                    eight >= wanted ? "met" : "not met");
    else
      std::snprintf(line, sizeof line,
                    "  n=%u m=%u: limited by memory traffic (the copy of the same bytes on %d "
                    "threads: %.2fx the batch's one-thread throughput); at least %.1f of the "
                    "copy's throughput: %.2f, %s\n",
                    n, m, kTargetThreads, copy / single, kOfTheCopy, eight / copy,
                    eight >= kOfTheCopy * copy ? "met" : "not met");
    out << line;
  }
}

void SteadySummary::writeData(const std::string& path) const {
  std::ofstream file(path);
  file << "# method n m threads walker_updates_per_second\n";
  // Lines come out ordered by n, m, threads and then kind; the inner loop only finds the name that
  // belongs to the kind.
  for (const auto& [key, values] : rates_)
    for (const SteadyMethodInfo& method : kSteadyMethods)
      if (method.kind == key.kind)
        file << method.name << ' ' << key.n << ' ' << key.m << ' ' << key.threads << ' '
             << medianOf(values) << '\n';
}

}  // namespace bench
