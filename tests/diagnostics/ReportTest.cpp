// Messages, system-error lines and the ends of the run, seen from outside.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "DiagnosticProbeRun.hpp"
#include "TestFiles.hpp"

namespace {

// Leaves standard error free of PCs, which can change between runs, so that it can be compared
// whole.
const std::string kNoTraceback = "FOR_DISABLE_STACK_TRACE=yes";
const std::string kTracebackHeader =
    "Image              PC                Routine            Line        Source             \n";

std::string systemErrorLine(int error) { return std::string("forrtl: ") + std::strerror(error) + "\n"; }

// The exit status is the low eight bits of the message number: 603 - 2 * 256 gives 91, and 9999 &
// 0xFF gives 15. The io cases pass errno 0, for which no system-error line appears. Message 603
// has no place for the unit and file, so they are left out.
TEST(ReportTest, SevereMessagesEndTheRunWithTheirNumber) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
    int exitStatus;
  } cases[] = {
      {{"report", "41"}, "forrtl: severe (41): insufficient virtual memory\n", 41},
      {{"report", "179"}, "forrtl: severe (179): Cannot allocate array - overflow on array size calculation.\n", 179},
      {{"report", "174", "segmentation fault occurred"},
       "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n", 174},
      {{"report", "154"}, "forrtl: severe (154): array index out of bounds\n", 154},
      {{"io", "603", "2000", "/run/Slater_old.dat", "0"}, "forrtl: severe (603): too many open files\n", 91},
      {{"io", "47", "3000", "/run/Slater_old_inv.dat", "0"},
       "forrtl: severe (47): write to READONLY file, unit 3000, file /run/Slater_old_inv.dat\n", 47},
      {{"report", "9999"}, "forrtl: severe (9999): Message not found\n", 9999 & 0xFF},
  };
  for (const auto& c : cases) {
    const RunOutcome run = runProbe(c.arguments, {kNoTraceback});
    EXPECT_EQ(run.err, c.err) << c.arguments[1];
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments[1];
    // Empty standard output shows that a report command never got back to its "returned" line.
    EXPECT_EQ(run.out, "") << c.arguments[1];
  }
}

// All three numbers have zero in their low eight bits, which a parent process would read as
// success, so the run ends with 1 instead. The extra argument goes unused, as the fallback text
// has no placeholder.
TEST(ReportTest, ANumberWhoseLowBitsAreZeroDoesNotExitAsSuccess) {
  for (const char* number : {"0", "256", "512"}) {
    const RunOutcome run = runProbe({"report", number, "ignored"}, {kNoTraceback});
    EXPECT_EQ(run.err, std::string("forrtl: severe (") + number + "): Message not found\n");
    EXPECT_EQ(run.exitStatus, 1) << number;
  }
}

TEST(ReportTest, ErrorSeverityMessagesReturnToTheCaller) {
  const RunOutcome run = runProbe({"report", "78"});
  EXPECT_EQ(run.exitStatus, 0);
  // LANG is unset because the child gets only the variables listed for it, here none.
  EXPECT_EQ(run.out, "returned\nLANG=(unset)\n");
  const std::string message = "forrtl: error (78): process killed (SIGTERM)\n";
  ASSERT_EQ(run.err.substr(0, message.size() + kTracebackHeader.size()), message + kTracebackHeader);
  // The assertion above makes sure that there are at least six bytes; with fewer, the subtraction
  // would wrap around and substr would throw.
  EXPECT_EQ(run.err.substr(run.err.size() - 6), "later\n");
}

TEST(ReportTest, FileFailureShowsTheSystemErrorLineFirst) {
  const RunOutcome run = runProbe({"io", "9", "2000", "/home/user/run/Slater_old.dat", std::to_string(EACCES)});
  EXPECT_EQ(run.exitStatus, 9);
  const std::string expected = systemErrorLine(EACCES) +
                               "forrtl: severe (9): permission to access file denied, unit 2000, file "
                               "/home/user/run/Slater_old.dat\n" +
                               kTracebackHeader;
  EXPECT_EQ(run.err.substr(0, expected.size()), expected);
}

// An errno value the system does not know, such as 9999, must still give a line, worded as
// strerror words it.
TEST(ReportTest, SystemErrorLineReadsAsPerrorWritesIt) {
  for (int error : {ENOENT, ENOSPC, EMFILE, 9999}) {
    const RunOutcome run = runProbe({"io", "38", "2000", "/x", std::to_string(error)}, {kNoTraceback});
    EXPECT_EQ(run.err, systemErrorLine(error) + "forrtl: severe (38): error during write, unit 2000, file /x\n");
  }
}

// The probe writes one record and reports message 41 without closing the unit. With
// FORT_BUFFERED=yes the line is still held at that point, so it reaches the file only if the
// ending path closes the unit. The relative name puts the file in the scratch directory, where the
// child runs.
TEST(ReportTest, EndingPathClosesOpenUnitsWithTheirPendingLines) {
  ScratchDirectory directory;
  const RunOutcome run = runProbe({"unit", "held.dat"}, {kNoTraceback, "FORT_BUFFERED=yes"}, directory.path());
  EXPECT_EQ(run.exitStatus, 41);
  EXPECT_EQ(readFile(directory / "held.dat"), "  0.100000000000000E+01 \n");
}

TEST(ReportTest, CloseFailureOnTheEndingPathEndsTheRunAtOnce) {
  // The held line cannot be written to /dev/full when the ending path closes
  // the unit: message 28 without a system-error line, and its own status.
  const RunOutcome run = runProbe({"unit", "/dev/full"}, {kNoTraceback, "FORT_BUFFERED=yes"});
  EXPECT_EQ(run.err,
            "forrtl: severe (41): insufficient virtual memory\n"
            "forrtl: severe (28): CLOSE error, unit 2000, file /dev/full\n");
  EXPECT_EQ(run.exitStatus, 28);
}

// The probe first limits its address space to what is already mapped. The notice then stands in
// for both message and traceback, giving the number in decimal and as eight hex digits, 41 being
// 0x29; the exit status stays that of the message.
TEST(ReportTest, WithoutABufferANoticeGivesTheNumber) {
  const RunOutcome run = runProbe({"nobuffer"});
  EXPECT_EQ(run.err, "forrtl: no buffer available for message 41 (0x00000029)\n");
  EXPECT_EQ(run.exitStatus, 41);
}

// No variable here disables the traceback, so its absence comes from the debugger switches alone.
// An error-severity message ends in SIGINT and a severe one in SIGABRT.
TEST(ReportTest, DebuggerSwitchesSuppressTheTracebackAndRaiseSignals) {
  const struct {
    std::string variable;
    std::vector<std::string> arguments;
    std::string err;
    int signal;
  } cases[] = {
      {"FOR__IS_DEBUGGER_PRESENT=1", {"report", "76"}, "forrtl: error (76): Abort trap signal\n", SIGINT},
      {"FOR_DEBUGGER_IS_PRESENT=TRUE", {"report", "76"}, "forrtl: error (76): Abort trap signal\n", SIGINT},
      {"FOR_DEBUGGER_IS_PRESENT=y", {"report", "41"}, "forrtl: severe (41): insufficient virtual memory\n", SIGABRT},
  };
  for (const auto& c : cases) {
    const RunOutcome run = runProbe(c.arguments, {c.variable});
    EXPECT_EQ(run.err, c.err) << c.variable;
    EXPECT_EQ(run.signal, c.signal) << c.variable;
  }
  // A forced traceback wins over the debugger switch, just as it wins over the disabling one.
  const RunOutcome forced = runProbe({"report", "41"}, {"FOR__IS_DEBUGGER_PRESENT=1", "FOR_FORCE_STACK_TRACE=1"});
  EXPECT_NE(forced.err.find(kTracebackHeader), std::string::npos);
}

TEST(ReportTest, DumpCoreFileEndsEveryDiagnosticByAbort) {
  // An error-severity message no longer returns.
  const RunOutcome error = runProbe({"report", "76"}, {"FOR_DUMP_CORE_FILE=true", kNoTraceback});
  EXPECT_EQ(error.signal, SIGABRT);
  // The probe would print "returned" if message 76 came back to it.
  EXPECT_EQ(error.out, "");
  // With the program's fatal-signal handler in place the abort is reported as
  // message 76, with its own traceback, after the file failure.
  const RunOutcome severe = runProbe({"iofatal"}, {"FOR_DUMP_CORE_FILE=true"});
  EXPECT_EQ(severe.signal, SIGABRT);
  const std::string first = systemErrorLine(EACCES) +
                            "forrtl: severe (9): permission to access file denied, unit 2000, file "
                            "/nowhere/Slater_old.dat\n" +
                            kTracebackHeader;
  EXPECT_EQ(severe.err.substr(0, first.size()), first);
  const std::string second = "forrtl: error (76): Abort trap signal\n" + kTracebackHeader;
  const std::size_t at = severe.err.find(second);
  ASSERT_NE(at, std::string::npos);
  // Searching from one past the match skips the "forrtl" of message 76 itself. A further hit would
  // mean that reporting the abort had set off another diagnostic.
  EXPECT_EQ(severe.err.find("forrtl", at + 1), std::string::npos) << "nothing follows message 76";
}

}  // namespace
