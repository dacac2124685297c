// Start-up probe: runs the frame's start-up and normal end and prints, in
// between, what they left in place: the floating-point control words, the
// disposition of every signal that matters, and the alternate stack.
//
//   startup_probe [segv-handler-first]
//
// With "segv-handler-first" a handler of the probe's own takes SIGSEGV before
// start-up, as a debugging tool's would.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "process/RunLifecycle.hpp"
#include "signals/FatalSignal.hpp"

namespace {

struct NamedSignal {
  int number;
  const char* name;
};

// The order here is the order of the report's signal lines, and StartupTest compares the report as
// one exact string, so a change here needs the same change in every expected report there.
constexpr NamedSignal kSignals[] = {
    {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"},
    {SIGTERM, "SIGTERM"}, {SIGQUIT, "SIGQUIT"}, {SIGINT, "SIGINT"},   {SIGBUS, "SIGBUS"},
    {SIGPIPE, "SIGPIPE"}, {SIGHUP, "SIGHUP"},
};

// Only its address matters: it differs from onFatalSignal, so printDisposition reports it as
// "other" if start-up leaves it installed.
void foreignHandler(int, siginfo_t*, void*) {}

struct NamedFlag {
  unsigned bit;
  const char* name;
};

// Writes the names in table order, each with a leading space, so SA_SIGINFO with SA_NODEFER gives
// " SIGINFO NODEFER". Bits outside the table are dropped silently.
void printFlags(int flags) {
  constexpr NamedFlag kFlags[] = {{SA_SIGINFO, "SIGINFO"}, {SA_ONSTACK, "ONSTACK"},
                                    {SA_RESTART, "RESTART"}, {SA_NODEFER, "NODEFER"},
                                    {SA_RESETHAND, "RESETHAND"}};
  for (const NamedFlag& flag : kFlags)
    if ((static_cast<unsigned>(flags) & flag.bit) != 0) std::printf(" %s", flag.name);
}

// Compares with 1 and not with nonzero, because sigismember returns -1 for a number it rejects,
// and that must not count as a member.
bool isMaskEmpty(const sigset_t& mask) {
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&mask, signal) == 1) return false;
  return true;
}

void printDisposition(const NamedSignal& signal) {
  struct sigaction action {};
  // A null new action makes this a pure query, so probing does not disturb what start-up
  // installed.
  sigaction(signal.number, nullptr, &action);
  std::printf("%s ", signal.name);
  // SA_SIGINFO has to be tested first: it tells which of sa_sigaction and sa_handler is the valid
  // member, and the two may share storage. Only a three-argument handler can therefore be reported
  // as "frame".
  if ((action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onFatalSignal) {
    std::printf("frame");
    printFlags(action.sa_flags);
    std::printf(isMaskEmpty(action.sa_mask) ? "" : " masked");
  } else if ((action.sa_flags & SA_SIGINFO) != 0) {
    std::printf("other");
  } else if (action.sa_handler == SIG_IGN) {
    std::printf("ignore");
  } else if (action.sa_handler == SIG_DFL) {
    std::printf("default");
  } else {
    std::printf("other");
  }
  std::printf("\n");
}

void printAlternateStack() {
  stack_t stack{};
  sigaltstack(nullptr, &stack);
  if ((stack.ss_flags & SS_DISABLE) != 0)
    std::printf("alternate stack none\n");
  else
    std::printf("alternate stack %zu bytes\n", stack.ss_size);
}

void printFloatingPointControl() {
  unsigned mxcsr = 0;
  unsigned short x87 = 0;
  // Both instructions store straight to memory, hence the "=m" outputs. They only read the control
  // state and leave it as start-up set it.
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(x87));
  std::printf("mxcsr %04x x87 %04x\n", mxcsr, x87);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "segv-handler-first") == 0) {
    struct sigaction action {};
    action.sa_sigaction = foreignHandler;
    action.sa_flags = SA_SIGINFO;
    // Has to come before startRun, which is what makes the handler an earlier one from the frame's
    // point of view.
    sigaction(SIGSEGV, &action, nullptr);
  }
  startRun(argc, argv);
  printFloatingPointControl();
  for (const NamedSignal& signal : kSignals) printDisposition(signal);
  printAlternateStack();
  const int status = finishRun();
  // Printed after finishRun, so standard output must still work then. The second stack line shows
  // whether the alternate stack is gone.
  std::printf("finished %d\n", status);
  printAlternateStack();
  return status;
}
