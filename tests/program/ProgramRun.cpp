/*
 * Starts a program with fork and execve and hands back how it ended and what it printed. The
 * parent prepares the capture files, argument list and environment before the fork; the child then
 * sets up its descriptors, signals, identity and directory and becomes the program. Output goes to
 * files in a scratch directory, not pipes, so the parent can simply poll for the end and read both
 * streams afterwards, and a long output cannot stall the child.
 */
#include "ProgramRun.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Variables a run must not inherit from whoever runs the tests.
bool isSteeringVariable(const std::string& entry) {
  // Prefixes ending in "=" match one exact name, the others a whole family: "LANG=C" is dropped
  // but "LANGUAGE=de" stays.
  static const char* const kPrefixes[] = {"FOR_", "FORT", "TBK_", "INJECT_", "LD_PRELOAD=", "LANG=",
                                          "NLSPATH="};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* prefix) { return entry.rfind(prefix, 0) == 0; });
}

#if defined(__SANITIZE_ADDRESS__)
// In a sanitized build the runs keep the frame's own signal handling and its
// own alternate stack, and the fault-injection library may stand in front of
// the sanitizer's allocator.
constexpr const char* kSanitizerOptions =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "use_sigaltstack=0:verify_asan_link_order=0";
#endif

std::vector<std::string> childEnvironment(const RunSetup& setup) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!isSteeringVariable(*entry)) environment.emplace_back(*entry);
#if defined(__SANITIZE_ADDRESS__)
  std::erase_if(environment, [](const std::string& entry) { return entry.rfind("ASAN_OPTIONS=", 0) == 0; });
  environment.emplace_back(kSanitizerOptions);
#endif
  // Added after the filter, so a FORT_ variable chosen by the test gets through while an inherited
  // one does not.
  for (const auto& [name, value] : setup.environment) environment.push_back(name + "=" + value);
  if (setup.injectFaults) environment.push_back(std::string("LD_PRELOAD=") + FAULT_INJECTION_PATH);
  return environment;
}

// The pointers refer to the strings' own buffers, so the vector must outlive them and stay
// unchanged. The closing null is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

void setDisposition(int signal, void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// In the child, between fork and exec: only plain system calls.
[[noreturn]] void becomeProgram(const RunSetup& setup, int outFd, int errFd, char** argv,
                                char** envp) {
  // The copies made by dup2 do not carry O_CLOEXEC, so they survive execve while the original
  // descriptors close there.
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  const int nullFd = open("/dev/null", O_RDONLY);
  dup2(nullFd, STDIN_FILENO);
  // A run that dumps core leaves no core file in the scratch directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Every run starts from the same dispositions, whatever the test runner's.
  for (int signal = 1; signal < 32; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) setDisposition(signal, SIG_DFL);
  // Must follow the reset above, which would undo it. An ignored signal stays ignored across
  // execve.
  if (setup.inBackground) {
    setDisposition(SIGINT, SIG_IGN);
    setDisposition(SIGQUIT, SIG_IGN);
  }
  // The signal mask is inherited through fork and execve; a signal blocked in the test runner
  // would otherwise never be delivered to the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The user id goes last, because without root the group calls would fail. A caller that is not
  // root keeps its own identity.
  if (setup.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0))
    _exit(126);
  // Comes after the change of user, so that user must be able to enter the directory. A relative
  // program path is resolved from here.
  if (chdir(setup.directory.c_str()) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

int openCapture(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  return fd;
}

// A run that hangs (a handler that keeps returning to a fault, say) is killed
// rather than left behind; it then reads as ended by SIGKILL.
int awaitEnd(pid_t child) {
  constexpr auto kLongestRun = std::chrono::seconds(60);
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Reaps the killed child. If it ended by itself just before the kill, this is its own
      // status.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/program-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
  // Reachable by the unprivileged user of some runs.
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunOutcome runProgram(const RunSetup& setup) {
  ScratchDirectory captures;
  const int outFd = openCapture(captures.path() / "out");
  const int errFd = openCapture(captures.path() / "err");

  std::vector<std::string> arguments{setup.program};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  // Built before the fork, since allocating in the child could hang on a lock another thread held.
  std::vector<std::string> environment = childEnvironment(setup);
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) becomeProgram(setup, outFd, errFd, argv.data(), envp.data());
  close(outFd);
  close(errFd);

  const int status = awaitEnd(child);

  RunOutcome outcome;
  // Only one of the two applies; the other field keeps its default. A run killed at the deadline
  // gives exitStatus -1 and signal 9.
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = readFile(captures.path() / "out").value_or("");
  outcome.err = readFile(captures.path() / "err").value_or("");
  return outcome;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  // An empty file inserts nothing and sets only the stream's fail state, so the result is an empty
  // string, not nullopt.
  content << file.rdbuf();
  return content.str();
}

std::vector<std::string> listDirectory(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}
