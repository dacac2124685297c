#include "Summary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

namespace bench {
namespace {

const char* nameOf(MethodKind kind) {
  for (const MethodInfo& method : kMethods)
    if (method.kind == kind) return method.name;
  return "?";
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// What a target compares, and the bound it must meet.
struct Target {
  std::uint32_t n, m;
  MethodKind other;
  // OtherAtMostEverywhere: the median, over every (n, m) measured, of the
  // other method's time over MaponiA3's (n and m are 0). A single case of
  // two methods that run the same code moves by several per cent on a
  // shared machine; the median over twenty does not.
  enum { OtherAtLeast, OtherAtMostEverywhere, OursAtMost, ScratchBelow } rule;
  double bound;
  const char* text;
};

constexpr Target kTargets[] = {
    {1024, 16, MethodKind::Reinversion, Target::OtherAtLeast, 20.0,
     "dgetrf+dgetri takes at least 20x MaponiA3's time"},
    {1024, 16, MethodKind::RankOne, Target::OtherAtLeast, 1.0,
     "MaponiA3 is no slower than dgemv+dger"},
    {1024, 16, MethodKind::Woodbury, Target::OursAtMost, 1.5,
     "MaponiA3 takes at most 1.5x Woodbury's time"},
    {1024, 1, MethodKind::Copy, Target::OursAtMost, 4.0,
     "MaponiA3 takes at most 4x the time of one copy"},
    {512, 16, MethodKind::Dense, Target::OtherAtLeast, 1000.0,
     "dense takes at least 1000x MaponiA3's time"},
    {2048, 64, MethodKind::MaponiA3, Target::ScratchBelow, 4.0 * 1024 * 1024,
     "MaponiA3's peak scratch is under 4 MiB"},
    {0, 0, MethodKind::Checked, Target::OtherAtMostEverywhere, 1.05,
     "SM_update takes at most 1.05x MaponiA3's time (median over every n and m)"},
    {0, 0, MethodKind::CheckedPadded, Target::OtherAtMostEverywhere, 1.05,
     "SM_update on padded columns takes at most 1.05x MaponiA3's time (median over every n and m)"},
};

}  // namespace

const CaseResult* Summary::find(MethodKind kind, std::uint32_t n, std::uint32_t m) const {
  auto found = results_.find(CaseKey{kind, n, m});
  return found == results_.end() ? nullptr : &found->second;
}

void Summary::printTable(std::ostream& out) const {
  std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const auto& [key, result] : results_) sizes.insert({key.n, key.m});
  out << "\nMedians in milliseconds; (x) is the method's time over MaponiA3's.\n";
  char line[512];
  std::snprintf(line, sizeof line, "%5s %3s %11s %12s", "n", "m", "MaponiA3", "scratch KiB");
  out << line;
  for (const MethodInfo& method : kMethods)
    if (method.kind != MethodKind::MaponiA3) {
      std::snprintf(line, sizeof line, " %22s", method.label);
      out << line;
    }
  out << "\n";
  for (const auto& [n, m] : sizes) {
    const CaseResult* ours = find(MethodKind::MaponiA3, n, m);
    std::snprintf(line, sizeof line, "%5u %3u %11s %12s", n, m,
                  ours ? format("%.4g", ours->seconds * 1e3).c_str() : "-",
                  ours && ours->scratchBytes >= 0 ? format("%.1f", ours->scratchBytes / 1024).c_str() : "-");
    out << line;
    for (const MethodInfo& method : kMethods) {
      if (method.kind == MethodKind::MaponiA3) continue;
      const CaseResult* other = find(method.kind, n, m);
      std::string cell = "-";
      if (other) {
        cell = format("%.4g", other->seconds * 1e3);
        if (ours) cell += " (" + format("%.3g", other->seconds / ours->seconds) + "x)";
      }
      std::snprintf(line, sizeof line, " %22s", cell.c_str());
      out << line;
    }
    out << "\n";
  }
}

// The median over every (n, m) measured of `kind`'s time over MaponiA3's, or
// a negative value if there is none.
double Summary::medianRatio(MethodKind kind) const {
  std::vector<double> ratios;
  for (const auto& [key, result] : results_) {
    if (key.kind != kind) continue;
    if (const CaseResult* ours = find(MethodKind::MaponiA3, key.n, key.m))
      ratios.push_back(result.seconds / ours->seconds);
  }
  if (ratios.empty()) return -1.0;
  std::sort(ratios.begin(), ratios.end());
  const std::size_t half = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}

void Summary::printTargets(std::ostream& out) const {
  out << "\nTargets (medians of this run):\n";
  for (const Target& target : kTargets) {
    char line[256];
    if (target.rule == Target::OtherAtMostEverywhere) {
      const double figure = medianRatio(target.other);
      std::snprintf(line, sizeof line, "  %s: %s\n", target.text,
                    figure < 0 ? "not measured in this run"
                               : (format("%.3gx", figure) + (figure <= target.bound ? ", met" : ", NOT MET")).c_str());
      out << line;
      continue;
    }
    const CaseResult* ours = find(MethodKind::MaponiA3, target.n, target.m);
    const CaseResult* other = find(target.other, target.n, target.m);
    if (!ours || !other) {
      std::snprintf(line, sizeof line, "  n=%u m=%u: %s: not measured in this run\n", target.n,
                    target.m, target.text);
      out << line;
      continue;
    }
    double figure = 0.0;
    bool met = false;
    std::string shown;
    switch (target.rule) {
      case Target::OtherAtLeast:
        figure = other->seconds / ours->seconds;
        met = figure >= target.bound;
        shown = format("%.3gx", figure);
        break;
      case Target::OtherAtMostEverywhere:
        break;  // above
      case Target::OursAtMost:
        figure = ours->seconds / other->seconds;
        met = figure <= target.bound;
        shown = format("%.3gx", figure);
        break;
      case Target::ScratchBelow:
        figure = ours->scratchBytes;
        met = figure >= 0 && figure < target.bound;
        shown = format("%.1f KiB", figure / 1024);
        break;
    }
    std::snprintf(line, sizeof line, "  n=%u m=%u: %s: %s, %s\n", target.n, target.m, target.text,
                  shown.c_str(), met ? "met" : "NOT MET");
    out << line;
  }
}

void Summary::writeTimings(const std::string& path) const {
  std::ofstream file(path);
  file << "# method n m milliseconds\n";
  for (const auto& [key, result] : results_)
    file << nameOf(key.kind) << ' ' << key.n << ' ' << key.m << ' ' << result.seconds * 1e3 << '\n';
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> medians;
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
    medians.push_back(run);
    auto found = cases_.find(run.run_name.function_name);
    if (found == cases_.end() || run.error_occurred) continue;
    CaseResult result;
    result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    auto scratch = run.counters.find("scratch_bytes");
    if (scratch != run.counters.end()) result.scratchBytes = scratch->second.value;
    summary_.record(found->second, result);
  }
  // A case that failed has no aggregates; show its error once.
  for (const Run& run : runs)
    if (run.error_occurred) {
      medians.push_back(run);
      break;
    }
  if (!medians.empty()) ConsoleReporter::ReportRuns(medians);
}

}  // namespace bench
