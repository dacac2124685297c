#include "Progress.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>

namespace bench::progress {
namespace {

using Clock = std::chrono::steady_clock;

// A line at most this often, and one for the last repetition.
constexpr double kSecondsBetweenLines = 2.0;

std::map<std::string, int> repetitionsOf;
std::map<std::string, bool> firstRepetitionDone;
int total = 0, done = 0;
Clock::time_point started, lastLine;

double secondsSince(Clock::time_point then) {
  return std::chrono::duration<double>(Clock::now() - then).count();
}

// Google Benchmark's reading of --benchmark_filter: a regular expression
// searched in the name, everything for "" or "all", the complement for a
// leading "-".
bool selected(const std::string& name, const std::string& filter) {
  if (filter.empty() || filter == "all") return true;
  const bool negative = filter[0] == '-';
  const std::regex pattern(negative ? filter.substr(1) : filter, std::regex::extended);
  return std::regex_search(name, pattern) != negative;
}

}  // namespace

void expect(const std::string& name, int repetitions) { repetitionsOf[name] = repetitions; }

void start(const std::string& filter) {
  total = 0;
  for (const auto& [name, repetitions] : repetitionsOf)
    if (selected(name, filter)) total += repetitions;
  started = lastLine = Clock::now();
}

void callDone(const std::string& name, bool fixedIterations, double seconds, double minSeconds) {
  bool& seen = firstRepetitionDone[name];
  if (!seen && !fixedIterations && seconds < minSeconds) return;  // still finding its count
  seen = true;
  ++done;
  if (done < total && secondsSince(lastLine) < kSecondsBetweenLines) return;
  lastLine = Clock::now();
  std::fprintf(stderr, "repetition %d of %d done (%s), %.0f s so far\n", done, total, name.c_str(),
               secondsSince(started));
}

}  // namespace bench::progress
