// Start-up and normal end as the probe sees them from inside the process.
#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "TestFiles.hpp"

namespace {

// One run of the probe: the arguments and environment it gets, and the whole standard output it
// must produce, compared byte for byte.
struct StartupCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  bool inBackground;
  const char* report;
};

// A macro and not a constant, so that it joins the neighbouring string literals at compile time.
// The flags stand in the order printFlags writes them, and since a non-empty signal mask would add
// " masked" before the line feed, this text also demands an empty one.
#define FRAME_HANDLER "frame SIGINFO ONSTACK RESTART NODEFER\n"

// Each report follows the probe's output order: control words, one line per entry of kSignals, the
// alternate stack, the end status, and the stack again. In the background case SIGINT and SIGQUIT
// are already ignored when the probe starts, since ignored signals stay ignored across exec, and
// start-up is expected to leave them so.
const StartupCase kStartupCases[] = {
    {"Default", {}, {}, false,
     "mxcsr 1f80 x87 037f\n"
     "SIGFPE " FRAME_HANDLER "SIGILL " FRAME_HANDLER "SIGSEGV " FRAME_HANDLER
     "SIGABRT " FRAME_HANDLER "SIGTERM " FRAME_HANDLER "SIGQUIT " FRAME_HANDLER
     "SIGINT " FRAME_HANDLER
     "SIGBUS default\nSIGPIPE default\nSIGHUP default\n"
     "alternate stack 81920 bytes\nfinished 0\nalternate stack none\n"},
    {"BackgroundJobKeepsInterruptAndQuitIgnored", {}, {}, true,
     "mxcsr 1f80 x87 037f\n"
     "SIGFPE " FRAME_HANDLER "SIGILL " FRAME_HANDLER "SIGSEGV " FRAME_HANDLER
     "SIGABRT " FRAME_HANDLER "SIGTERM " FRAME_HANDLER
     "SIGQUIT ignore\nSIGINT ignore\n"
     "SIGBUS default\nSIGPIPE default\nSIGHUP default\n"
     "alternate stack 81920 bytes\nfinished 0\nalternate stack none\n"},
    {"EarlierSegvHandlerStays", {"segv-handler-first"}, {}, false,
     "mxcsr 1f80 x87 037f\n"
     "SIGFPE " FRAME_HANDLER "SIGILL " FRAME_HANDLER "SIGSEGV other\n"
     "SIGABRT " FRAME_HANDLER "SIGTERM " FRAME_HANDLER "SIGQUIT " FRAME_HANDLER
     "SIGINT " FRAME_HANDLER
     "SIGBUS default\nSIGPIPE default\nSIGHUP default\n"
     "alternate stack 81920 bytes\nfinished 0\nalternate stack none\n"},
    {"IgnoreExceptionsInstallsNothing", {}, {{"FOR_IGNORE_EXCEPTIONS", "1"}}, false,
     "mxcsr 1f80 x87 037f\n"
     "SIGFPE default\nSIGILL default\nSIGSEGV default\nSIGABRT default\nSIGTERM default\n"
     "SIGQUIT default\nSIGINT default\nSIGBUS default\nSIGPIPE default\nSIGHUP default\n"
     "alternate stack none\nfinished 0\nalternate stack none\n"},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupTest : public testing::TestWithParam<StartupCase> {};

// The floating-point control stays at the process default (round to nearest,
// every exception masked, no flush-to-zero, no denormals-are-zero), the
// handlers have the flags they need, and the alternate stack goes at the end.
TEST_P(StartupTest, LeavesTheExpectedStateInPlace) {
  const StartupCase& c = GetParam();
  // Declared before the run so that it outlives it; the probe's working directory is removed only
  // when the test body ends.
  ScratchDirectory directory;
  RunSetup setup(STARTUP_PROBE_PATH, directory.path());
  setup.arguments = c.arguments;
  setup.environment = c.environment;
  setup.inBackground = c.inBackground;
  const RunOutcome run = runProgram(setup);
  // A probe ended by a signal fails here too, since runProgram then leaves exitStatus at -1.
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, c.report);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StartupTest, testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
