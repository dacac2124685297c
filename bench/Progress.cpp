// The progress lines of a benchmark run on standard error.
#include "Progress.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>

namespace bench::progress {
namespace {

using Clock = std::chrono::steady_clock;

// A line at most this often, and one at the end.
constexpr double kSecondsBetweenLines = 2.0;

struct Case {
  int repetitions;
  int iterations;  // 0: as many as reach minSeconds
  double minSeconds;
  bool firstRepetitionDone = false;
};

std::map<std::string, Case> cases;
int total = 0, done = 0;
Clock::time_point started, lastLine;

double secondsSince(Clock::time_point then) {
  return std::chrono::duration<double>(Clock::now() - then).count();
}

// The name that --benchmark_filter is matched against: Google Benchmark adds
// the case's settings to the name it was registered with.
std::string fullName(const std::string& name, const Case& c) {
  char settings[96];
  if (c.iterations > 0) {
    std::snprintf(settings, sizeof settings, "/iterations:%d/repeats:%d/manual_time",
                  c.iterations, c.repetitions);
  } else {
    std::snprintf(settings, sizeof settings, "/min_time:%0.3f/repeats:%d/manual_time",
                  c.minSeconds, c.repetitions);
  }
  return name + settings;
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

void printLine() {
  lastLine = Clock::now();
  std::fprintf(stderr, "repetition %d of %d done, %.0f s so far\n", done,
               done > total ? done : total, secondsSince(started));
}

}  // namespace

void expect(const std::string& name, int repetitions, int iterations, double minSeconds) {
  cases[name] = Case{repetitions, iterations, minSeconds};
}

void start(const std::string& filter) {
  total = 0;
  for (const auto& [name, c] : cases)
    if (selected(fullName(name, c), filter)) total += c.repetitions;
  started = lastLine = Clock::now();
}

void callDone(const std::string& name, double seconds, bool failed) {
  Case& c = cases.at(name);
  const bool repetitionOver =
      c.firstRepetitionDone || failed || c.iterations > 0 || seconds >= c.minSeconds;
  if (!repetitionOver) return;  // still finding its count of iterations
  c.firstRepetitionDone = true;
  ++done;
  if (secondsSince(lastLine) >= kSecondsBetweenLines) printLine();
}

void finish() { printLine(); }

}  // namespace bench::progress
