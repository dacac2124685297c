// The kernel benchmark's report: medians by case beside MaponiA3's, the
// targets and the plot's data file.
#include "Summary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

// Turns the medians kept in a map ordered by n, m and method into two text tables, a list of
// targets and a data file. The reporter fills that map through record() as the benchmarks finish,
// so the printing methods are useful only after the run. They look cases up with find(), where a
// null pointer means the case was not run and becomes a dash or "not measured". Times are held in
// seconds and become milliseconds only when written.
const char* nameOf(MethodKind kind) {
  for (const MethodInfo& method : kMethods)
    if (method.kind == kind) return method.name;
  // Reached when kind has no entry in kMethods; a non-null string keeps the stream output in
  // writeTimings valid.
  return "?";
}

// The pattern must hold exactly one conversion, for a double. Text beyond 63 characters is cut off
// by snprintf, not written past the buffer.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A case's median in milliseconds and, where `base` was measured, its ratio
// to base's; "-" where the case was not measured.
std::string timeCell(const CaseResult* result, const CaseResult* base) {
  if (!result) return "-";
  std::string cell = format("%.4g", result->seconds * 1e3);
  // With a result of 3 ms and a base of 2 ms the cell reads "3 (1.5x)"; above 1 means slower than
  // the base. Without a base the time stands alone.
  if (base) cell += " (" + format("%.3g", result->seconds / base->seconds) + "x)";
  return cell;
}

// What a target compares, and the bound it must meet.
struct Target {
  std::uint32_t n, m;
  // ScratchBelow compares no second method, so its entry names MaponiA3 here and the lookup of
  // both cases in printTargets finds the same result.
  MethodKind other;
  // OtherAtMostEverywhere: the median, over every (n, m) measured, of the
  // other method's time over MaponiA3's (n and m are 0). A single case of
  // two methods that run the same code moves by several per cent on a
  // shared machine; the median over twenty does not.
  enum { OtherAtLeast, OtherAtMost, OtherAtMostEverywhere, OursAtMost, ScratchBelow } rule;
  // The unit follows from the rule: a ratio of times for the first four, bytes for ScratchBelow.
  double bound;
  std::string text;
};

// The list is rebuilt on each call, and its order is the order of the printed lines. A target
// costs nothing if its case was left out of the run, since printTargets reports it as not
// measured.
std::vector<Target> targets() {
  std::vector<Target> list;
  for (std::uint32_t n : {256u, 512u, 1024u, 2048u}) {
    for (std::uint32_t m : {1u, 4u, 16u, 64u}) {
      list.push_back({n, m, MethodKind::RankOne, Target::OtherAtLeast, 1.0,
                      "MaponiA3 is no slower than dgemv+dger"});
      list.push_back({n, m, MethodKind::Woodbury, Target::OtherAtLeast, 1.0,
                      "MaponiA3 is no slower than Woodbury"});
    }
  }
  list.push_back({1024, 16, MethodKind::Reinversion, Target::OtherAtLeast, 25.0,
                  "dgetrf+dgetri takes at least 25x MaponiA3's time"});
  list.push_back({1024, 1, MethodKind::Copy, Target::OursAtMost, 4.0,
                  "MaponiA3 takes at most 4x the time of one copy"});
  list.push_back({512, 16, MethodKind::Dense, Target::OtherAtLeast, 1000.0,
                  "dense takes at least 1000x MaponiA3's time"});
  // The bound is 4194304 bytes, the unit of scratchBytes; only the printed figure is converted to
  // KiB.
  list.push_back({2048, 64, MethodKind::MaponiA3, Target::ScratchBelow, 4.0 * 1024 * 1024,
                  "MaponiA3's peak scratch is under 4 MiB"});
  // The methods come from kMethods, so a new kind that onUncleanInput accepts gets its two
  // targets, at n = 512 and n = 1024, without a change here.
  for (std::uint32_t n : {512u, 1024u}) {
    for (const MethodInfo& method : kMethods) {
      if (!onUncleanInput(method.kind)) continue;
      list.push_back({n, 16, method.kind, Target::OtherAtMost, 3.0,
                      std::string("MaponiA3 with ") + method.label +
                          " takes at most 3x its time on the clean input"});
    }
  }
  list.push_back({0, 0, MethodKind::Checked, Target::OtherAtMostEverywhere, 1.05,
                  "SM_update takes at most 1.05x MaponiA3's time (median over every n and m)"});
  list.push_back({0, 0, MethodKind::CheckedPadded, Target::OtherAtMostEverywhere, 1.05,
                  "SM_update on padded columns takes at most 1.05x MaponiA3's time (median over "
                  "every n and m)"});
  return list;
}

}  // namespace

// The pointer leads into results_ itself. It stays valid while other cases are added, as std::map
// does not move its nodes, but recording the same case again changes what it points to.
const CaseResult* Summary::find(MethodKind kind, std::uint32_t n, std::uint32_t m) const {
  auto found = results_.find(CaseKey{kind, n, m});
  return found == results_.end() ? nullptr : &found->second;
}

void Summary::printTable(std::ostream& out) const {
  // Several methods share a size, so the set reduces them to one row each, sorted by n and then m.
  std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const auto& [key, result] : results_) sizes.insert({key.n, key.m});
  out << "\nMedians in milliseconds; (x) is the method's time over MaponiA3's.\n";
  char line[512];
  std::snprintf(line, sizeof line, "%5s %3s %11s %12s", "n", "m", "MaponiA3", "scratch KiB");
  out << line;
  // This filter and the one in the row loop below must select the same methods in the same order,
  // and the widths of 22 must agree, or the headings no longer stand over their columns.
  for (const MethodInfo& method : kMethods)
    if (method.kind != MethodKind::MaponiA3 && !onUncleanInput(method.kind)) {
      std::snprintf(line, sizeof line, " %22s", method.label);
      out << line;
    }
  out << "\n";
  for (const auto& [n, m] : sizes) {
    // Null when a run was filtered to other methods; the row is still printed, with dashes for
    // MaponiA3 and the other times without a ratio.
    const CaseResult* ours = find(MethodKind::MaponiA3, n, m);
    // The strings made by format are temporaries that live until the end of this whole call, so
    // their c_str() pointers are valid while snprintf reads them. A negative scratchBytes means no
    // measurement and gives a dash.
    std::snprintf(line, sizeof line, "%5u %3u %11s %12s", n, m,
                  ours ? format("%.4g", ours->seconds * 1e3).c_str() : "-",
                  ours && ours->scratchBytes >= 0 ? format("%.1f", ours->scratchBytes / 1024).c_str() : "-");
    out << line;
    for (const MethodInfo& method : kMethods) {
      if (method.kind == MethodKind::MaponiA3 || onUncleanInput(method.kind)) continue;
      const std::string cell = timeCell(find(method.kind, n, m), ours);
      std::snprintf(line, sizeof line, " %22s", cell.c_str());
      out << line;
    }
    out << "\n";
  }
}

void Summary::printUncleanTable(std::ostream& out) const {
  std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
  // Only sizes with at least one unclean case get a row, so sizes measured solely on clean input
  // do not fill the table with dashes.
  for (const auto& [key, result] : results_)
    if (onUncleanInput(key.kind)) sizes.insert({key.n, key.m});
  // Leaves before the heading is written, so a run without such cases prints nothing here.
  if (sizes.empty()) return;
  out << "\nMaponiA3 on inputs that are not clean: medians in milliseconds; (x) is the time over"
         " that on the clean input.\n";
  char line[512];
  std::snprintf(line, sizeof line, "%5s %3s %11s", "n", "m", "clean");
  out << line;
  for (const MethodInfo& method : kMethods)
    if (onUncleanInput(method.kind)) {
      std::snprintf(line, sizeof line, " %24s", method.label);
      out << line;
    }
  out << "\n";
  for (const auto& [n, m] : sizes) {
    // The clean case serves as the base for the whole row; if it is missing, the cells keep their
    // times and lose their ratios.
    const CaseResult* clean = find(MethodKind::MaponiA3, n, m);
    std::snprintf(line, sizeof line, "%5u %3u %11s", n, m,
                  clean ? format("%.4g", clean->seconds * 1e3).c_str() : "-");
    out << line;
    for (const MethodInfo& method : kMethods) {
      if (!onUncleanInput(method.kind)) continue;
      const std::string cell = timeCell(find(method.kind, n, m), clean);
      std::snprintf(line, sizeof line, " %24s", cell.c_str());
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
    // A size counts only if both methods were measured there, so each ratio compares equal work.
    if (const CaseResult* ours = find(MethodKind::MaponiA3, key.n, key.m))
      ratios.push_back(result.seconds / ours->seconds);
  }
  if (ratios.empty()) return -1.0;
  std::sort(ratios.begin(), ratios.end());
  // For the sorted ratios 1.00, 1.02, 1.04 and 1.10, half is 2 and the result is (1.02 + 1.04) / 2
  // = 1.03. An odd count takes the middle element directly.
  const std::size_t half = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}

void Summary::printTargets(std::ostream& out) const {
  out << "\nTargets (medians of this run):\n";
  for (const Target& target : targets()) {
    char line[256];
    // Handled before the lookups because n and m are 0 in these targets, which would find no case.
    // The negative value from medianRatio marks the absence of any pair.
    if (target.rule == Target::OtherAtMostEverywhere) {
      const double figure = medianRatio(target.other);
      std::snprintf(line, sizeof line, "  %s: %s\n", target.text.c_str(),
                    figure < 0 ? "not measured in this run"
                               : (format("%.3gx", figure) + (figure <= target.bound ? ", met" : ", short")).c_str());
      out << line;
      continue;
    }
    const CaseResult* ours = find(MethodKind::MaponiA3, target.n, target.m);
    const CaseResult* other = find(target.other, target.n, target.m);
    if (!ours || !other) {
      std::snprintf(line, sizeof line, "  n=%u m=%u: %s: not measured in this run\n", target.n,
                    target.m, target.text.c_str());
      out << line;
      continue;
    }
    double figure = 0.0;
    bool met = false;
    std::string shown;
    switch (target.rule) {
      case Target::OtherAtLeast:
        // The other method's time is on top, so 50 ms against MaponiA3's 2 ms gives 25x and just
        // meets a bound of 25.
        figure = other->seconds / ours->seconds;
        met = figure >= target.bound;
        shown = format("%.3gx", figure);
        break;
      case Target::OtherAtMost:
        figure = other->seconds / ours->seconds;
        met = figure <= target.bound;
        shown = format("%.3gx", figure);
        break;
      case Target::OtherAtMostEverywhere:
        break;  // above
      case Target::OursAtMost:
        // Here the ratio is turned round: MaponiA3 at 6 ms against a copy at 2 ms gives 3x, within
        // a bound of 4.
        figure = ours->seconds / other->seconds;
        met = figure <= target.bound;
        shown = format("%.3gx", figure);
        break;
      case Target::ScratchBelow:
        figure = ours->scratchBytes;
        // The test against 0 keeps the -1 of an unmeasured scratch size from passing as a very
        // small one.
        met = figure >= 0 && figure < target.bound;
        shown = format("%.1f KiB", figure / 1024);
        break;
    }
    std::snprintf(line, sizeof line, "  n=%u m=%u: %s: %s, %s\n", target.n, target.m,
                  target.text.c_str(), shown.c_str(), met ? "met" : "short");
    out << line;
  }
}

void Summary::writeTimings(const std::string& path) const {
  std::ofstream file(path);
  file << "# method n m milliseconds\n";
  // Map order groups the lines by n, then m, then method.
  for (const auto& [key, result] : results_)
    file << nameOf(key.kind) << ' ' << key.n << ' ' << key.m << ' ' << result.seconds * 1e3 << '\n';
}

// The callback keeps a reference to summary, which must outlive the reporter, but owns the map of
// cases moved into it.
SummaryReporter::SummaryReporter(Summary& summary, std::map<std::string, CaseKey> cases)
    : MedianReporter([&summary, cases = std::move(cases)](const Run& median) {
        auto found = cases.find(median.run_name.function_name);
        // A benchmark whose registered name is not a key of cases is left out of the summary.
        if (found == cases.end()) return;
        CaseResult result;
        // The adjusted time is in the benchmark's own unit, and the multiplier is units per
        // second: 2.5 ms / 1000 gives 0.0025 s.
        result.seconds =
            median.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(median.time_unit);
        auto scratch = median.counters.find("scratch_bytes");
        // Without the counter, scratchBytes keeps its default of -1.
        if (scratch != median.counters.end()) result.scratchBytes = scratch->second.value;
        summary.record(found->second, result);
      }) {}

}  // namespace bench
