#include "ChildProcess.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "TestFiles.hpp"

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

using Variables = std::vector<std::pair<std::string, std::string>>;

void setVariable(Variables& variables, const std::string& name, const std::string& value) {
  const auto same = std::find_if(variables.begin(), variables.end(),
                                 [&](const auto& variable) { return variable.first == name; });
  if (same != variables.end()) {
    same->second = value;
  } else {
    variables.emplace_back(name, value);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitized run keeps the frame's own signal handling and its own alternate
// stack, and a preloaded library may stand in front of the sanitizer's
// allocator.
std::string sanitizerOptions(bool leakCheck) {
  std::string options =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
      "use_sigaltstack=0:verify_asan_link_order=0";
  if (!leakCheck) options += ":detect_leaks=0";
  return options;
}
#endif

// Whatever steers the frame or the fault injection from the test's own
// environment (FOR_*, LANG, LD_PRELOAD, ...) stays out of the run.
std::vector<std::string> childEnvironment(const RunSetup& setup) {
  Variables variables{{"PATH", "/usr/bin:/bin"}};
#if defined(__SANITIZE_ADDRESS__)
  setVariable(variables, "ASAN_OPTIONS", sanitizerOptions(setup.leakCheck));
#endif
  for (const auto& [name, value] : setup.environment) setVariable(variables, name, value);
  if (!setup.preload.empty()) setVariable(variables, "LD_PRELOAD", setup.preload);
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Async-signal-safe.
void setDisposition(int signal, void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Makes `fd` the descriptor `target`, open across exec.
// Async-signal-safe.
void placeAt(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// In the child, between fork and exec: only plain system calls, since the
// test may run other threads that hold locks.
// Async-signal-safe.
[[noreturn]] void becomeProgram(const RunSetup& setup, const char* directory, int outFd, int errFd, char** argv,
                                char** envp) {
  placeAt(outFd, STDOUT_FILENO);
  placeAt(errFd, STDERR_FILENO);
  placeAt(open("/dev/null", O_RDONLY), STDIN_FILENO);
  for (const int descriptor : setup.closedDescriptors) close(descriptor);
  for (const int descriptor : setup.brokenPipes) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    close(ends[0]);
    placeAt(ends[1], descriptor);
  }
  // Nothing the test process holds open reaches the program.
  close_range(3, ~0U, 0);
  if (setup.noCoreFile) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  }
  if (setup.fileSizeLimit) {
    const rlimit fileSize{*setup.fileSizeLimit, *setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(126);
  }
  // Every run starts from the same dispositions, whatever the test runner's.
  for (int signal = 1; signal < 32; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) setDisposition(signal, SIG_DFL);
  if (setup.inBackground) {
    setDisposition(SIGINT, SIG_IGN);
    setDisposition(SIGQUIT, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0))
    _exit(126);
  if (*directory != '\0' && chdir(directory) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

// Where the program's standard output or error goes: a file, or, when the
// run has a file-size limit (which would cut a file short too), a pipe that
// a thread drains.
class Capture {
 public:
  Capture(const std::filesystem::path& file, bool throughPipe) : file_(file) {
    if (throughPipe) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
      readEnd_ = ends[0];
      childEnd_ = ends[1];
    } else {
      childEnd_ = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (childEnd_ < 0) throw std::system_error(errno, std::generic_category(), file.string());
    }
  }
  ~Capture() {
    closeChildEnd();
    if (drain_.joinable()) drain_.join();
    if (readEnd_ >= 0) close(readEnd_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  int childEnd() const { return childEnd_; }

  // In the test's process once the child is started: only the child writes.
  void closeChildEnd() {
    if (childEnd_ >= 0) close(childEnd_);
    childEnd_ = -1;
    if (readEnd_ >= 0 && !drain_.joinable()) drain_ = std::thread([this] { drainPipe(); });
  }

  std::string collect() {
    if (readEnd_ < 0) return readFile(file_);
    if (drain_.joinable()) drain_.join();
    return drained_;
  }

 private:
  void drainPipe() {
    char block[4096];
    for (;;) {
      const ssize_t got = read(readEnd_, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      drained_.append(block, static_cast<std::size_t>(got));
    }
  }

  std::filesystem::path file_;
  int childEnd_ = -1;
  int readEnd_ = -1;
  std::thread drain_;
  std::string drained_;
};

// A run that hangs (a handler that keeps returning to a fault, say) is killed
// rather than left behind; it then reads as ended by SIGKILL.
int awaitEnd(pid_t child, const RunSetup& setup, bool& timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + setup.timeout;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (ended == child && WIFSTOPPED(status)) {
      if (setup.whileStopped) setup.whileStopped();
      kill(child, SIGCONT);
      continue;
    }
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void RunSetup::addVariables(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("not a NAME=value entry: " + entry);
    environment.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
}

RunOutcome runProgram(const RunSetup& setup) {
  // Kept apart from the run's directory, so that the program's files are all
  // there is in it.
  ScratchDirectory captures;
  std::vector<std::string> arguments{setup.program};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> environment = childEnvironment(setup);
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  const std::string directory = setup.directory.string();

  const bool throughPipes = setup.fileSizeLimit.has_value();
  Capture out(captures / "out", throughPipes);
  Capture err(captures / "err", throughPipes);
  const pid_t child = fork();
  if (child == 0) becomeProgram(setup, directory.c_str(), out.childEnd(), err.childEnd(), argv.data(), envp.data());
  const int forkError = errno;
  out.closeChildEnd();
  err.closeChildEnd();
  if (child < 0) throw std::system_error(forkError, std::generic_category(), "fork");

  RunOutcome outcome;
  const int status = awaitEnd(child, setup, outcome.timedOut);
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = out.collect();
  outcome.err = err.collect();
  return outcome;
}
