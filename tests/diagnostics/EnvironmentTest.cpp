// The environment variables read when a diagnostic is issued.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "DiagnosticProbeRun.hpp"
#include "TestFiles.hpp"

namespace {

const std::string kMessage = "forrtl: severe (41): insufficient virtual memory\n";
const std::string kTracebackHeader =
    "Image              PC                Routine            Line        Source             \n";
const std::string kIoMessage = "forrtl: severe (29): file not found, unit 2000, file /gone/Slater_old.dat\n";
// Arguments of the probe's io command: message number, unit, path and errno value. The nonzero
// errno value is what brings out the system-error line.
const std::vector<std::string> kIoFailure = {"io", "29", "2000", "/gone/Slater_old.dat", std::to_string(ENOENT)};

// The wording comes from strerror in the test process, so the expectation follows the C library
// and not a copied text.
std::string systemErrorLine(int error) { return std::string("forrtl: ") + std::strerror(error) + "\n"; }

bool hasTraceback(const RunOutcome& run) { return run.err.find(kTracebackHeader) != std::string::npos; }

// A file name of exactly `length` characters inside `directory`, its folders
// made: no one component may pass the system's limit of 255.
std::string nameOfLength(const ScratchDirectory& directory, std::size_t length) {
  // Each round adds 100 characters, a slash and 99 letters, and stops while at least two are still
  // to come, so the final name has one letter or more. From a 20-character directory, length 260
  // goes 20, 120, 220, then a slash and 39 letters. The directory must be at least two characters
  // shorter than the length, or the subtraction below wraps around.
  std::string name = directory.path();
  while (name.size() + 101 < length) {
    name += "/" + std::string(99, 'd');
    // The result is not checked: a second call for a similar length finds the same folders already
    // made.
    mkdir(name.c_str(), 0777);
  }
  name += "/";
  name += std::string(length - name.size(), 'f');
  return name;
}

// A true FOR_FORCE_STACK_TRACE wins over a true FOR_DISABLE_STACK_TRACE, while a false one leaves
// the disabling in force. The value " 1" counts as false because of its leading blank.
TEST(EnvironmentTest, TracebackSwitches) {
  const struct {
    std::vector<std::string> environment;
    bool traceback;
  } cases[] = {
      {{}, true},
      {{"FOR_DISABLE_STACK_TRACE=yes"}, false},
      {{"FOR_DISABLE_STACK_TRACE=1"}, false},
      {{"FOR_DISABLE_STACK_TRACE=yes", "FOR_FORCE_STACK_TRACE=1"}, true},
      {{"FOR_DISABLE_STACK_TRACE=yes", "FOR_FORCE_STACK_TRACE=no"}, false},
      {{"FOR_DISABLE_STACK_TRACE=0"}, true},
      {{"FOR_DISABLE_STACK_TRACE=no"}, true},
      {{"FOR_DISABLE_STACK_TRACE=false"}, true},
      {{"FOR_DISABLE_STACK_TRACE="}, true},
      {{"FOR_DISABLE_STACK_TRACE= 1"}, true},
  };
  for (const auto& c : cases) {
    const std::string label = c.environment.empty() ? "(none)" : c.environment[0];
    const RunOutcome run = runProbe({"report", "41"}, c.environment);
    EXPECT_EQ(run.exitStatus, 41) << label;
    EXPECT_EQ(run.err.substr(0, kMessage.size()), kMessage) << label;
    EXPECT_EQ(hasTraceback(run), c.traceback) << label;
    // The prefix check above would let trailing text through; without a traceback the message must
    // be all there is.
    if (!c.traceback) {
      EXPECT_EQ(run.err, kMessage) << label;
    }
  }
}

TEST(EnvironmentTest, DisabledTracebackStillShowsTheSystemErrorLine) {
  const RunOutcome run = runProbe(kIoFailure, {"FOR_DISABLE_STACK_TRACE=yes"});
  EXPECT_EQ(run.err, systemErrorLine(ENOENT) + kIoMessage);
  EXPECT_EQ(run.exitStatus, 29);
}

// Two processes write to one log in turn, so the second must append and not truncate. The expected
// text is taken from the same runs' standard error, because the PCs in a traceback can differ from
// run to run.
TEST(EnvironmentTest, LogFileGetsACopyOfEachDiagnostic) {
  ScratchDirectory directory;
  const std::string log = directory / "diagnostics.log";
  const RunOutcome first = runProbe(kIoFailure, {"FOR_DIAGNOSTIC_LOG_FILE=" + log});
  const RunOutcome second = runProbe({"report", "41"}, {"FOR_DIAGNOSTIC_LOG_FILE=" + log});
  EXPECT_EQ(first.exitStatus, 29);
  EXPECT_EQ(second.exitStatus, 41);
  ASSERT_TRUE(hasTraceback(first));
  ASSERT_TRUE(hasTraceback(second));
  // Both diagnostics, tracebacks included, without the system-error line.
  const std::string firstDiagnostic = first.err.substr(systemErrorLine(ENOENT).size());
  EXPECT_EQ(readFile(log), firstDiagnostic + second.err);
}

TEST(EnvironmentTest, DisabledDisplayLeavesOnlyTheSystemErrorLine) {
  ScratchDirectory directory;
  const std::string log = directory / "diagnostics.log";
  // Turning the display off keeps the message and traceback from standard error only; the log
  // still receives both.
  const RunOutcome run = runProbe(kIoFailure, {"FOR_DIAGNOSTIC_LOG_FILE=" + log, "FOR_DISABLE_DIAGNOSTIC_DISPLAY=y"});
  EXPECT_EQ(run.err, systemErrorLine(ENOENT));
  EXPECT_EQ(run.exitStatus, 29);
  // Only the message and header are compared: the frame lines hold run-dependent addresses, and
  // standard error has no copy to check them against.
  EXPECT_EQ(readFile(log).substr(0, kIoMessage.size() + kTracebackHeader.size()), kIoMessage + kTracebackHeader);
}

TEST(EnvironmentTest, LogFileThatCannotBeOpenedIsPassedOver) {
  const RunOutcome run = runProbe({"report", "41"}, {"FOR_DIAGNOSTIC_LOG_FILE=/nonexistent/dir/log", "FOR_DISABLE_STACK_TRACE=y"});
  EXPECT_EQ(run.err, kMessage);
  EXPECT_EQ(run.exitStatus, 41);
}

// Opening a fifo for writing waits for a reader; one without a reader is
// passed over instead, and the diagnostic still reaches standard error.
TEST(EnvironmentTest, FifoWithoutAReaderIsPassedOver) {
  ScratchDirectory directory;
  const std::string fifo = directory / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* variable : {"FOR_DIAGNOSTIC_LOG_FILE=", "FORT0="}) {
    const RunOutcome run = runProbe({"report", "41"}, {variable + fifo, "FOR_DISABLE_STACK_TRACE=y"});
    EXPECT_EQ(run.exitStatus, 41) << variable;
    EXPECT_EQ(run.err, kMessage) << variable;
    // A probe stuck in opening the fifo would show up here.
    EXPECT_FALSE(run.timedOut) << variable;
  }
}

// The two names differ by one character, which pins the limit exactly: 260 is accepted and 261 is
// passed over, both for the log and for FORT0.
TEST(EnvironmentTest, FileNamesHoldAtMost260Characters) {
  ScratchDirectory directory;
  const std::string longest = nameOfLength(directory, 260);
  const std::string tooLong = nameOfLength(directory, 261);
  ASSERT_EQ(longest.size(), 260u);
  ASSERT_EQ(tooLong.size(), 261u);
  for (const char* variable : {"FOR_DIAGNOSTIC_LOG_FILE=", "FORT0="}) {
    runProbe({"report", "41"}, {variable + longest, "FOR_DISABLE_STACK_TRACE=y"});
    runProbe({"report", "41"}, {variable + tooLong, "FOR_DISABLE_STACK_TRACE=y"});
    EXPECT_EQ(readFile(longest), kMessage) << variable;
    EXPECT_EQ(readFile(tooLong), "") << variable;
    // Files are appended to, so text left from the first variable would make the comparison fail
    // for the second.
    std::remove(longest.c_str());
    std::remove(tooLong.c_str());
  }
}

TEST(EnvironmentTest, Fort0TakesOverStandardErrorAtTheFirstDiagnostic) {
  ScratchDirectory directory;
  const std::string redirected = directory / "fort0.txt";
  // Text already in the file shows that the redirection appends to it.
  writeFile(redirected, "earlier\n");
  // The system-error line precedes the first diagnostic and stays behind.
  const RunOutcome io = runProbe(kIoFailure, {"FORT0=" + redirected, "FOR_DISABLE_STACK_TRACE=1"});
  EXPECT_EQ(io.err, systemErrorLine(ENOENT));
  EXPECT_EQ(readFile(redirected), "earlier\n" + kIoMessage);
  // Later output of the process to standard error goes there too.
  const RunOutcome later = runProbe({"report", "76"}, {"FORT0=" + redirected, "FOR_DISABLE_STACK_TRACE=1"});
  EXPECT_EQ(later.err, "");
  EXPECT_EQ(later.exitStatus, 0);
  EXPECT_EQ(readFile(redirected), "earlier\n" + kIoMessage + "forrtl: error (76): Abort trap signal\nlater\n");
}

}  // namespace
