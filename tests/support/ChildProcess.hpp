// Runs a program as a child process the way the tests need it: in a directory
// of their choosing, from a clean environment, with its standard output and
// standard error collected, and never left hanging.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RunSetup {
  explicit RunSetup(std::string program, std::filesystem::path directory = {})
      : program(std::move(program)), directory(std::move(directory)) {}

  // Adds "NAME=value" entries, written as a shell would write them.
  void addVariables(const std::vector<std::string>& entries);

  std::string program;                // the path of the executable
  std::filesystem::path directory;    // where it runs; empty: where the test runs
  std::vector<std::string> arguments;  // after the program's own name
  // Nothing is inherited from the test's environment but a plain PATH (and,
  // in a sanitized build, the sanitizer's settings); these come on top and
  // replace a variable of the same name.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string preload;                // a library for LD_PRELOAD, or empty
  std::vector<int> closedDescriptors;  // standard descriptors the program starts without
  // Standard descriptors the program gets as a pipe whose reader is gone:
  // what it writes there is collected by nobody.
  std::vector<int> brokenPipes;
  std::optional<rlim_t> fileSizeLimit;  // bytes, as `ulimit -f` sets it; none: no limit set
  // Called each time the program stops (by SIGSTOP, say); it goes on
  // afterwards.
  std::function<void()> whileStopped;
  bool inBackground = false;          // start with SIGINT and SIGQUIT ignored, as a background job
  bool unprivileged = false;          // run as nobody:nogroup (when the test runs as root)
  bool noCoreFile = true;             // a core limit of 0, so a run that dumps core leaves none
  bool leakCheck = true;              // in a sanitized build, look for leaks when the run ends
  std::chrono::seconds timeout{60};   // a run still going then is killed
};

struct RunOutcome {
  int exitStatus = -1;    // -1 when a signal ended the process
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;  // killed for running past the setup's timeout
  std::string out;
  std::string err;
};

// Runs the program to its end and collects what it wrote. A program that
// cannot be started ends with 127; a directory or a user that cannot be
// taken, with 126.
RunOutcome runProgram(const RunSetup& setup);
