// startRun and finishRun: the processor check, the record of the loaded images
// for tracebacks, the fatal-signal handlers on their alternate stack, and the
// normal end.
#include "process/RunLifecycle.hpp"

#include <csignal>

#include "common/Switch.hpp"
#include "diagnostics/Diagnostics.hpp"
#include "process/ProcessorCheck.hpp"
#include "process/StandardDescriptors.hpp"
#include "signals/AlternateStack.hpp"
#include "signals/FatalSignal.hpp"
#include "traceback/Traceback.hpp"
#include "units/Units.hpp"

namespace {

int argumentCount = 0;
char** argumentVector = nullptr;

struct sigaction fatalSignalAction() {
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // NODEFER: a signal arriving while the handler runs reaches its guard.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER;
  return action;
}

bool isDefaultOrIgnored(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return false;
  return action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN;
}

bool isIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void handle(int signal) {
  const struct sigaction action = fatalSignalAction();
  sigaction(signal, &action, nullptr);
}

// A handler put in place before us (a debugger's, a sanitizer's) stays.
void handleSegmentationFaultUnlessTaken() {
  struct sigaction current {};
  sigaction(SIGSEGV, nullptr, &current);
  if (isDefaultOrIgnored(current)) handle(SIGSEGV);
}

// A job started in the background has these ignored, and keeps them so.
void handleUnlessIgnored(int signal) {
  const struct sigaction action = fatalSignalAction();
  struct sigaction previous {};
  sigaction(signal, &action, &previous);
  if (isIgnored(previous)) sigaction(signal, &previous, nullptr);
}

void installFatalSignalHandling() {
  installAlternateStack();
  handle(SIGFPE);
  handle(SIGILL);
  handleSegmentationFaultUnlessTaken();
  handle(SIGABRT);
  handle(SIGTERM);
  handleUnlessIgnored(SIGQUIT);
  handleUnlessIgnored(SIGINT);
}

}  // namespace

void startRun(int argc, char** argv) {
  // Before anything opens a file: no file may take a standard descriptor.
  openClosedStandardDescriptors();
  checkProcessor();
  // The floating-point environment is deliberately left alone: round to
  // nearest, every exception masked, subnormals kept.
  // The traceback reads debug information only when it names its first
  // frame, inside the fatal-signal handler too; all it needs from start-up
  // is the list of loaded images, taken before any handler can run.
  recordTracebackImages();
  if (!isSwitchOn("FOR_IGNORE_EXCEPTIONS")) installFatalSignalHandling();
  argumentCount = argc;
  argumentVector = argv;
}

int finishRun() {
  releaseMessageCatalogue();
  closeAllUnits();
  removeAlternateStack();
  return 0;
}
