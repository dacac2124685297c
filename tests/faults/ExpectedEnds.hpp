// The faults that fit each point of a run, and the end that the program must
// reach when the point meets one of them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "FaultPoints.hpp"

struct ExpectedEnd {
  bool completes = false;  // exit status 0, nothing on stderr, the four files exact
  int exitStatus = -1;     // -1 when a signal ends the run
  int signal = 0;
  std::string platformNotice;  // the runtime's own notice, which comes first
  // Lines that open standard error, in this order; the traceback follows the
  // last, and no other diagnostic line is written.
  std::vector<std::string> diagnosticLines;
  Files files;
  // Where the outcome is ours to choose rather than fixed, what we chose.
  std::string choice;
};

struct PlannedRun {
  FaultPoint point;
  std::string fault;  // what the call meets: an error name, "short", ...
  std::string plan;   // the value of INJECT_<KIND>
  ExpectedEnd end;
};

// Every fault that fits `point`, each with its end, for a run in `directory`.
std::vector<PlannedRun> plannedRuns(const FaultPoint& point, const std::filesystem::path& directory);
