// The start of a benchmark program: interleaved repetitions, its own flag,
// medians only.
#include "BenchmarkRun.hpp"

#include <cstring>
#include <iostream>

namespace bench {

bool initializeInterleaved(int argc, char** argv, const std::string& flag, std::string& value) {
  // Google Benchmark may keep pointers into the arguments: they live on.
  static std::vector<char*> arguments;
  static std::string interleaving = "--benchmark_enable_random_interleaving=true";
  arguments.assign(argv, argv + argc);
  arguments.insert(arguments.begin() + 1, interleaving.data());  // later flags override it
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  const std::string prefix = "--" + flag + "=";
  for (int i = 1; i < count; ++i) {
    const std::string argument = arguments[i];
    if (argument.rfind(prefix, 0) != 0) {
      std::cerr << "unknown argument: " << argument << "\n";
      return false;
    }
    value = argument.substr(prefix.size());
  }
  return true;
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
    shown.push_back(run);
    if (!run.error_occurred) record_(run);
  }
  // A case that failed has no aggregates; show its error once.
  for (const Run& run : runs)
    if (run.error_occurred) {
      shown.push_back(run);
      break;
    }
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

}  // namespace bench
