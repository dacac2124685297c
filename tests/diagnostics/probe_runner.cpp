/*
 * Forks a child that turns itself into the probe, sends its two output streams to files in a fresh
 * directory, waits for it and returns the text together with the way it ended. Files rather than
 * pipes let the child write any amount while the parent simply waits. The directory goes when
 * runProbe returns, so both files are read before that.
 */
#include "probe_runner.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The pointers lead into the strings of `texts`, which must outlive them and stay unchanged. The
// closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void becomeProbe(std::vector<std::string> arguments, std::vector<std::string> environment,
                              const std::string& directory, int outFile, int errFile) {
  dup2(outFile, 1);
  dup2(errFile, 2);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  arguments.insert(arguments.begin(), DIAGNOSTIC_PROBE);
  std::vector<char*> argv = pointersTo(arguments);
  // A sanitizer build would otherwise take SIGSEGV before the frame does,
  // and look for leaks in runs that end in mid-course (with no memory left
  // for the search, in one of them).
  environment.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
  // Taken after the last push_back, which may move the strings and leave earlier pointers
  // dangling.
  std::vector<char*> envp = pointersTo(environment);
  execve(DIAGNOSTIC_PROBE, argv.data(), envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and stream buffers that fork
  // copied from the parent.
  _exit(127);
}

}  // namespace

ProbeRun runProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const std::string& directory) {
  TemporaryDirectory capture;
  const std::string outPath = capture.file("out");
  const std::string errPath = capture.file("err");
  const int outFile = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (outFile < 0 || errFile < 0) throw std::runtime_error("cannot create the probe's output files");
  const pid_t child = fork();
  if (child == 0) becomeProbe(arguments, environment, directory, outFile, errFile);
  close(outFile);
  close(errFile);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) throw std::runtime_error("cannot run the probe");
  ProbeRun run;
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  // A child either exits or is ended by a signal, so one of the two fields keeps its default.
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp overwrites the six X in place, hence the writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "diagnostics-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error_code, remove_all reports failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

// "a\n\nb\n" gives "a", "" and "b": a final line end adds no empty line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}
