// Runs a program of the build as a child process in a directory of its own,
// with a chosen environment, and collects what it leaves behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A directory under /tmp that is removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunSetup {
  RunSetup(std::string program, std::filesystem::path directory)
      : program(std::move(program)), directory(std::move(directory)) {}

  std::string program;
  std::filesystem::path directory;
  std::vector<std::string> arguments;
  // Added to a clean environment: the variables the frame and the fault
  // injection read are removed from the test's own environment first.
  std::vector<std::pair<std::string, std::string>> environment;
  bool injectFaults = false;     // preload the fault-injection library
  bool inBackground = false;     // start with SIGINT and SIGQUIT ignored, as a background job
  bool unprivileged = false;     // run as nobody:nogroup
};

struct RunOutcome {
  int exitStatus = -1;  // -1 when a signal ended the process
  int signal = 0;       // the signal that ended it, or 0
  std::string out;
  std::string err;
};

RunOutcome runProgram(const RunSetup& setup);

// The whole content of a file, or nothing when it does not exist.
std::optional<std::string> readFile(const std::filesystem::path& path);

// The names of the entries of a directory, sorted.
std::vector<std::string> listDirectory(const std::filesystem::path& path);
