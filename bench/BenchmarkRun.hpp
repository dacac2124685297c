// What both benchmark programs do around Google Benchmark: start it with the
// repetitions of every case interleaved, read the program's one flag of its
// own, and report only the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Initialises Google Benchmark with the repetitions of all cases run in a
// random interleaved order (a later --benchmark_enable_random_interleaving=
// false turns that off), so that a slow spell of a shared machine falls on
// every case alike, and reads the flag --`flag`=VALUE into `value`. Returns
// false, having said so on standard error, for any other argument.
bool initializeInterleaved(int argc, char** argv, const std::string& flag, std::string& value);

// A console reporter that shows only the medians, and the error of a case
// that failed, and hands every median of a case that ran to `record`.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  using Record = std::function<void(const Run& median)>;
  explicit MedianReporter(Record record)
      : ConsoleReporter(OO_Tabular), record_(std::move(record)) {}
  void ReportRuns(const std::vector<Run>& runs) override;

 private:
  Record record_;
};

}  // namespace bench
