/*
 * Runs the probe as a child process and gathers its exit status, signal and standard error.
 * runProbe() prepares arguments and environment before the fork, sends the child's standard error
 * to a temporary file, and reads that file only after waitpid(), when the output is complete.
 * ScratchDirectory and the file helpers set up and inspect what the probe works on.
 */
#include "ProbeRun.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/units-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp gives mode 0700, which would keep a probe that has become another user out of its own
  // directory.
  chmod(pattern, 0755);
  // With symbolic links resolved, the path equals what getcwd reports inside the directory.
  path_ = std::filesystem::canonical(pattern).string();
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// What the child keeps of the test's environment: the sanitizers' settings,
// after the given variables so that a setting given for the run comes first.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment = extra;
  environment.insert(environment.end(), {"FOR_DISABLE_STACK_TRACE=yes", "PATH=/usr/bin:/bin"});
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// The pointers refer into texts, which must outlive them and stay unchanged; execve needs the
// closing null.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProbeResult runProbe(const std::string& directory, const std::vector<std::string>& operations,
                     const std::vector<std::string>& environment) {
  std::vector<std::string> arguments{UNIT_PROBE_PATH};
  arguments.insert(arguments.end(), operations.begin(), operations.end());
  std::vector<std::string> variables = childEnvironment(environment);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(variables);
  // Kept outside the directory, so that the probe's files are all there is.
  char errorPath[] = "/tmp/units-stderr-XXXXXX";
  const int errorFile = mkstemp(errorPath);
  if (errorFile < 0) throw std::runtime_error("mkstemp failed");

  const pid_t child = fork();
  if (child == 0) {
    dup2(errorFile, STDERR_FILENO);
    // _exit skips the exit handlers and stream buffers that the child copied from the test
    // process.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(errorFile);
  int status = 0;
  waitpid(child, &status, 0);
  ProbeResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
                     readFile(errorPath)};
  unlink(errorPath);
  return result;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
  // The temporary stream closes at the end of the statement, so the content is in place before a
  // probe starts.
  std::ofstream(path, std::ios::binary) << content;
}
