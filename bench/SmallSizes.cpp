// The small sizes' grid of the kernel benchmark: its cases, table and targets.
#include "SmallSizes.hpp"

#include <cstdio>
#include <string>

namespace bench {
namespace {

// Turns the medians in a Summary into two blocks of text: a table of times and a verdict on each
// target. Both walk the same grid from smallSizes() and look up each cell with find(), whose null
// result means the cell was not measured. The table shows such gaps as a dash, while a single gap
// withholds a target's verdict.
constexpr std::uint32_t kSmallOrders[] = {8, 16, 32, 64, 128};
constexpr std::uint32_t kSmallUpdateCounts[] = {1, 2, 4, 8, 16};
// The workspace entry is absent here because the table prints it first, as the baseline of the
// ratios.
constexpr MethodKind kColumns[] = {MethodKind::MaponiA3, MethodKind::HandWritten,
                                   MethodKind::RankOne, MethodKind::Woodbury};

// A target of every cell: `ours` over `other` at most `bound`.
struct CellTarget {
  MethodKind ours, other;
  double bound;
  const char* text;
};

// The text is printed as it stands, so a changed bound needs its wording changed too.
constexpr CellTarget kCellTargets[] = {
    {MethodKind::Workspace, MethodKind::HandWritten, 1.0,
     "the workspace entry is no slower than the hand-written loop"},
    {MethodKind::Workspace, MethodKind::RankOne, 1.0,
     "the workspace entry is no slower than dgemv+dger"},
    {MethodKind::Workspace, MethodKind::Woodbury, 1.0,
     "the workspace entry is no slower than Woodbury"},
    {MethodKind::MaponiA3, MethodKind::Workspace, 1.3,
     "MaponiA3 takes at most 1.3x the workspace entry's time"},
};

const char* labelOf(MethodKind kind) {
  for (const MethodInfo& method : kMethods)
    if (method.kind == kind) return method.label;
  return "?";
}

// Three significant digits: 0.00001234 s gives 12.3, and 0.001234 s gives 1.23e+03.
std::string microseconds(const CaseResult* result) {
  if (!result) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", result->seconds * 1e6);
  return text;
}

void printTable(const Summary& summary, std::ostream& out) {
  out << "\nSmall sizes: medians in microseconds; (x) is the method's time over the workspace"
         " entry's.\n";
  char line[256];
  std::snprintf(line, sizeof line, "%5s %3s %16s", "n", "m", labelOf(MethodKind::Workspace));
  out << line;
  for (MethodKind kind : kColumns) {
    std::snprintf(line, sizeof line, " %20s", labelOf(kind));
    out << line;
  }
  out << "\n";
  for (const auto& [n, m] : smallSizes()) {
    const CaseResult* ours = summary.find(MethodKind::Workspace, n, m);
    std::snprintf(line, sizeof line, "%5u %3u %16s", n, m, microseconds(ours).c_str());
    out << line;
    for (MethodKind kind : kColumns) {
      const CaseResult* other = summary.find(kind, n, m);
      std::string cell = microseconds(other);
      if (ours && other) {
        char ratio[32];
        // Here the workspace entry is the divisor, so 3 us against its 2 us prints (1.5x), and a
        // figure above 1 means the workspace entry is faster.
        std::snprintf(ratio, sizeof ratio, " (%.3gx)", other->seconds / ours->seconds);
        cell += ratio;
      }
      std::snprintf(line, sizeof line, " %20s", cell.c_str());
      out << line;
    }
    out << "\n";
  }
}

// One line per target: the worst cell's figure, and met or short.
void printTargets(const Summary& summary, std::ostream& out) {
  out << "\nTargets of the small sizes (medians of this run):\n";
  for (const CellTarget& target : kCellTargets) {
    double worst = 0.0;
    std::uint32_t worstN = 0, worstM = 0, cells = 0, missing = 0, short_ = 0;
    for (const auto& [n, m] : smallSizes()) {
      const CaseResult* ours = summary.find(target.ours, n, m);
      const CaseResult* other = summary.find(target.other, n, m);
      // Without both times there is no ratio; one such cell is enough to replace the verdict by
      // the count of missing cells.
      if (!ours || !other) {
        ++missing;
        continue;
      }
      ++cells;
      const double figure = ours->seconds / other->seconds;
      // Adds 1 for a cell over the bound; a figure equal to it still passes. Against a bound of
      // 1.3, 3 us over 2 us gives 1.5 and falls short, while 2.4 us over 2 us gives 1.2 and does
      // not.
      short_ += figure > target.bound;
      if (figure > worst) worst = figure, worstN = n, worstM = m;
    }
    char line[256];
    if (missing > 0) {
      std::snprintf(line, sizeof line, "  every small cell: %s: %u cells not measured in this run\n",
                    target.text, missing);
    } else {
      std::snprintf(line, sizeof line,
                    "  every small cell: %s: at most %.3gx (n=%u m=%u), %u of %u short, %s\n",
                    target.text, worst, worstN, worstM, short_, cells, short_ ? "short" : "met");
    }
    out << line;
  }
}

}  // namespace

// Ordered by n, then m, which sets the order of the table's rows. Updates go to distinct columns,
// so m cannot exceed n: 8 with 16 is dropped, leaving 24 of the 25 pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> smallSizes() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (std::uint32_t n : kSmallOrders)
    for (std::uint32_t m : kSmallUpdateCounts)
      if (m <= n) sizes.push_back({n, m});
  return sizes;
}

void printSmallSizes(const Summary& summary, std::ostream& out) {
  printTable(summary, out);
  printTargets(summary, out);
}

}  // namespace bench
