// The real program, run end to end in a directory of its own: the four files
// of a successful run, and what each way of failing leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "ChildProcess.hpp"
#include "ExpectedFiles.hpp"
#include "TestFiles.hpp"

namespace {

using testing::ElementsAre;

const char* const kFileNames[] = {"Slater_old.dat", "Slater_old_inv.dat", "Slater.dat",
                                  "Slater_inv.dat"};
const std::string* const kFileContents[] = {&expected::kSlaterOld, &expected::kSlaterOldInverse,
                                            &expected::kSlater, &expected::kSlaterInverse};

void expectFinishedFiles(const std::filesystem::path& directory) {
  for (int f = 0; f < 4; ++f)
    EXPECT_EQ(readFileIfPresent(directory / kFileNames[f]), *kFileContents[f]) << kFileNames[f];
}

struct NormalCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
};

const NormalCase kNormalCases[] = {
    {"LineByLine", {}},
    {"Buffered", {{"FORT_BUFFERED", "yes"}}},
};

void PrintTo(const NormalCase& c, std::ostream* out) { *out << c.name; }

class NormalRunTest : public testing::TestWithParam<NormalCase> {};

TEST_P(NormalRunTest, LeavesTheFourFilesAndNothingElse) {
  ScratchDirectory directory;
  RunSetup setup(PROGRAM_PATH, directory.path());
  setup.environment = GetParam().environment;
  const RunOutcome run = runProgram(setup);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(listDirectory(directory.path()),
              ElementsAre("Slater.dat", "Slater_inv.dat", "Slater_old.dat", "Slater_old_inv.dat"));
  expectFinishedFiles(directory.path());
}

// Files left by an earlier run, made longer than the new content, are reused
// and hold exactly the new lines; arguments are accepted and ignored.
TEST_P(NormalRunTest, RunOverExistingFilesGivesTheSameBytes) {
  ScratchDirectory directory;
  RunSetup setup(PROGRAM_PATH, directory.path());
  setup.environment = GetParam().environment;
  ASSERT_EQ(runProgram(setup).exitStatus, 0);
  for (const char* name : kFileNames) std::ofstream(directory.path() / name, std::ios::app) << std::string(500, 'x');

  setup.arguments = {"--ignored", "argument"};
  const RunOutcome second = runProgram(setup);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  expectFinishedFiles(directory.path());
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalRunTest, testing::ValuesIn(kNormalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a file holds after a failed run: absent, or the first lines of its
// finished content, between `fewest` and `most` of them (a line being handed
// over when the run ended may or may not have arrived).
struct FileLines {
  bool present;
  std::size_t fewest;
  std::size_t most;
};
constexpr FileLines kAbsent{false, 0, 0};
constexpr FileLines kComplete{true, 4, 4};
constexpr FileLines kNotChecked{true, 0, 99};
constexpr FileLines lines(std::size_t fewest, std::size_t most) { return {true, fewest, most}; }

enum class Preparation { None, DirectoryUnwritable, FirstFileIsDirectory, SecondFileIsDirectory, FifoNamedAsTheVdso };

struct FailureCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  Preparation preparation;
  bool inBackground;
  int exitStatus;  // -1 when a signal ends the run
  int signal;
  // Parts of standard error that must appear in this order, "{dir}" standing
  // for the run's directory; none means standard error stays empty.
  std::vector<std::string> errParts;
  FileLines files[4];
  const char* outStart = "";  // standard output must begin with this, or be empty
  std::vector<int> closedDescriptors = {};  // standard descriptors the run starts without
  std::vector<int> brokenPipes = {};  // standard descriptors that are pipes without a reader
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
  // The sanitizer's runtime itself allocates on the way out of a signal
  // handler (before _exit), which this case would take for the frame's.
  bool uninstrumentedOnly = false;
};

const std::string kTracebackHeader = "\nImage              PC                Routine            Line        Source";
const std::string kTerminateNotice = "terminate called after throwing an instance of 'std::bad_alloc'";
const std::string kTerminated = "forrtl: error (78): process killed (SIGTERM)\n";
const std::string kFirstCloseFailed =
    "forrtl: severe (28): CLOSE error, unit 2000, file {dir}/Slater_old.dat\n";
// Counted from main; with FORT_BUFFERED on, write 1 is the Close of unit 2000
// handing its block over; when it fails (writes 2 and 3 are its diagnostic)
// write 4 is the ending path's Close of unit 3000, and when a SIGTERM stops
// it, write 2 is message 78 and write 3 the ending path's rest of the block.
using Variables = std::vector<std::pair<std::string, std::string>>;
Variables buffered(const char* writePlan) {
  return {{"FORT_BUFFERED", "yes"}, {"INJECT_FROM_MAIN", "1"}, {"INJECT_WRITE", writePlan}};
}

// SIGTERM at the fourth write, counted from main, and a signal at a sigaction
// call of its report.
Variables terminatedAtSigaction(const char* sigactionPlan) {
  return {{"INJECT_FROM_MAIN", "1"}, {"INJECT_WRITE", "4:signal=15"}, {"INJECT_SIGACTION", sigactionPlan}};
}

const FailureCase kFailureCases[] = {
    {"UnwritableDirectory", {}, Preparation::DirectoryUnwritable, false, 9, 0,
     {"forrtl: Permission denied\n",
      "forrtl: severe (9): permission to access file denied, unit 2000, file {dir}/Slater_old.dat\n",
      kTracebackHeader},
     {kAbsent, kAbsent, kAbsent, kAbsent}},
    {"TerminatedDuringOldPair", {{"INJECT_WRITE", "4:signal=15"}}, Preparation::None, false, 1, 0,
     {"forrtl: error (78): process killed (SIGTERM)\n", kTracebackHeader},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    {"InterruptIgnoredWhenStartedIgnored", {{"INJECT_WRITE", "4:signal=2"}}, Preparation::None, true, 0, 0,
     {},
     {kComplete, kComplete, kComplete, kComplete}},
    {"Interrupted", {{"INJECT_WRITE", "4:signal=2"}}, Preparation::None, false, 1, 0,
     {"forrtl: error (69): process interrupted (SIGINT)\n", kTracebackHeader},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    {"SegmentationFault", {{"INJECT_WRITE", "4:signal=11"}}, Preparation::None, false, 174, 0,
     {"forrtl: severe (174): SIGSEGV, segmentation fault occurred\n", kTracebackHeader},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    {"IgnoreExceptionsLeavesSegvToTheSystem",
     {{"FOR_IGNORE_EXCEPTIONS", "1"}, {"INJECT_WRITE", "4:signal=11"}}, Preparation::None, false, -1,
     SIGSEGV, {},
     {lines(2, 2), lines(1, 1), kAbsent, kAbsent}},
    // The kernel's first scratch request fails; the traceback shows the
    // kernel's frames before the driver's.
    {"StorageFailureInKernel",
     {{"INJECT_ONLY_FROM", "libsherman_morrison"}, {"INJECT_NEW", "1:fail"}}, Preparation::None, false,
     -1, SIGABRT,
     {kTerminateNotice, "forrtl: error (76): Abort trap signal\n", kTracebackHeader, "MaponiA3",
      "interface_test"},
     {kComplete, kComplete, kAbsent, kAbsent}},
    // The last of the driver's four storage requests fails: before any file.
    {"DriverStorageFailure",
     {{"INJECT_ONLY_FROM", "fMaponiA3_test_4x4_2"}, {"INJECT_MALLOC", "4:fail"}}, Preparation::None,
     false, 41, 0,
     {"forrtl: severe (41): insufficient virtual memory\n", kTracebackHeader, "interface_test"},
     {kAbsent, kAbsent, kAbsent, kAbsent}},
    {"DumpCoreFileAfterOpenFailure", {{"FOR_DUMP_CORE_FILE", "true"}}, Preparation::FirstFileIsDirectory,
     false, -1, SIGABRT,
     {"forrtl: Is a directory\n",
      "forrtl: severe (30): open failure, unit 2000, file {dir}/Slater_old.dat\n", kTracebackHeader,
      "forrtl: error (76): Abort trap signal\n", kTracebackHeader},
     {kNotChecked, kAbsent, kAbsent, kAbsent}},
    // A second signal while the first is reported (the first write after
    // SIGTERM comes from its report) is dropped...
    {"SecondSignalWhileReporting", {{"INJECT_WRITE", "8:signal=15,9:signal=15"}},
     Preparation::None, false, 1, 0,
     {"forrtl: error (78): process killed (SIGTERM)\n"},
     {kComplete, lines(3, 4), kAbsent, kAbsent}},
    // ... except a segmentation fault, which ends the run with its own message.
    {"SegmentationFaultWhileReporting", {{"INJECT_WRITE", "8:signal=15,9:signal=11"}},
     Preparation::None, false, 174, 0,
     {"forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
     {kComplete, lines(3, 4), kAbsent, kAbsent}},
    // ... and a processor fault of another kind, which would only recur if
    // the handler returned, ends the process by its default action.
    {"IllegalInstructionWhileReporting", {{"INJECT_WRITE", "8:signal=15,9:fault=ill"}},
     Preparation::None, false, -1, SIGILL, {},
     {kComplete, lines(3, 4), kAbsent, kAbsent}},
    // A fatal signal while a Close hands its held lines over: the ending path
    // writes what the file has not taken yet, once and in whole lines,
    // whether the signal came before the first write or after part of them.
    {"TerminatedAtBufferedClose", buffered("1:signal=15"), Preparation::None, false, 1, 0,
     {kTerminated, kTracebackHeader},
     {kComplete, kComplete, kAbsent, kAbsent}},
    {"TerminatedMidwayThroughBufferedClose", buffered("1:short,2:signal=15"), Preparation::None, false, 1, 0,
     {kTerminated, kTracebackHeader},
     {kComplete, kComplete, kAbsent, kAbsent}},
    // The ending path's own writing of what is left, cut short and then
    // interrupted by a segmentation fault, is finished by the fault's path.
    {"SegmentationFaultWhileFinishingABufferedClose", buffered("1:signal=15,3:short,4:signal=11"),
     Preparation::None, false, 174, 0,
     {kTerminated, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
     {kComplete, kComplete, kAbsent, kAbsent}},
    // The same for the ending path's own Close after message 28 (the failed
    // unit's held lines are dropped), by an error signal and a severe one.
    {"TerminatedAtBufferedCloseOnTheWayOut", buffered("1:fail,4:signal=15"), Preparation::None, false, 1, 0,
     {kFirstCloseFailed, kTracebackHeader, kTerminated, kTracebackHeader},
     {lines(0, 0), kComplete, kAbsent, kAbsent}},
    {"TerminatedMidwayThroughBufferedCloseOnTheWayOut", buffered("1:fail,4:short,5:signal=15"),
     Preparation::None, false, 1, 0,
     {kFirstCloseFailed, kTracebackHeader, kTerminated, kTracebackHeader},
     {lines(0, 0), kComplete, kAbsent, kAbsent}},
    {"SegmentationFaultAtBufferedCloseOnTheWayOut", buffered("1:fail,4:signal=11"), Preparation::None, false,
     174, 0,
     {kFirstCloseFailed, kTracebackHeader, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n",
      kTracebackHeader},
     {lines(0, 0), kComplete, kAbsent, kAbsent}},
    // Line by line, a line cut short by the signal is finished on the way out.
    {"TerminatedMidwayThroughALine", {{"INJECT_FROM_MAIN", "1"}, {"INJECT_WRITE", "1:short,2:signal=15"}},
     Preparation::None, false, 1, 0,
     {kTerminated, kTracebackHeader},
     {lines(1, 1), lines(0, 0), kAbsent, kAbsent}},
    // Started without standard error, or without standard output, the run
    // still writes its diagnostics and dumps nowhere near its files.
    {"StandardErrorClosedAtOpenFailure", {}, Preparation::SecondFileIsDirectory, false, 30, 0,
     {},
     {lines(0, 0), kNotChecked, kAbsent, kAbsent}, "", {2}},
    {"StandardOutputClosedAtExceptionInfoDump",
     {{"FOR_DUMP_EXCEPTION_INFO", "y"}, {"INJECT_WRITE", "4:signal=15"}}, Preparation::None, false, 1, 0,
     {kTerminated, kTracebackHeader},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}, "", {1}},
    {"ExceptionInfoDumpedOnStandardOutput",
     {{"FOR_DUMP_EXCEPTION_INFO", "y"}, {"INJECT_WRITE", "4:signal=15"}}, Preparation::None, false, 1, 0,
     {"forrtl: error (78): process killed (SIGTERM)\n"},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent},
     "Exception information: signal 15, code -6, "},
    // A reader gone from standard error or output: the diagnostic's write
    // fails, and the run still ends by its ending path, not by SIGPIPE.
    {"StandardErrorReaderGoneAtBufferedClose", buffered("1:signal=15"), Preparation::None, false, 1, 0,
     {},
     {kComplete, kComplete, kAbsent, kAbsent}, "", {}, {2}},
    {"StandardErrorReaderGoneAtOpenFailure", {}, Preparation::SecondFileIsDirectory, false, 30, 0,
     {},
     {lines(0, 0), kNotChecked, kAbsent, kAbsent}, "", {}, {2}},
    {"StandardOutputReaderGoneAtExceptionInfoDump",
     {{"FOR_DUMP_EXCEPTION_INFO", "y"}, {"INJECT_WRITE", "4:signal=15"}}, Preparation::None, false, 1, 0,
     {kTerminated, kTracebackHeader},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}, "", {}, {1}},
    // The file-size limit: message 38 after the system's line, not SIGXFSZ,
    // and the part of a line that fitted under the limit is cut off again
    // (the second line of unit 2000 starts at byte 97 of 150).
    {"FileSizeLimitZero", {}, Preparation::None, false, 38, 0,
     {"forrtl: File too large\n",
      "forrtl: severe (38): error during write, unit 2000, file {dir}/Slater_old.dat\n", kTracebackHeader},
     {lines(0, 0), lines(0, 0), kAbsent, kAbsent}, "", {}, {}, 0},
    {"FileSizeLimitInsideALine", {}, Preparation::None, false, 38, 0,
     {"forrtl: File too large\n",
      "forrtl: severe (38): error during write, unit 2000, file {dir}/Slater_old.dat\n", kTracebackHeader},
     {lines(1, 1), lines(1, 1), kAbsent, kAbsent}, "", {}, {}, 150},
    // Held lines handed over at Close: the lines of the block that fitted
    // stay, the cut one goes, on the failing unit and on the one the ending
    // path closes.
    {"FileSizeLimitInsideABufferedBlock", {{"FORT_BUFFERED", "yes"}}, Preparation::None, false, 28, 0,
     {"forrtl: File too large\n", "forrtl: severe (28): CLOSE error, unit 2000, file {dir}/Slater_old.dat\n",
      "forrtl: severe (28): CLOSE error, unit 3000, file {dir}/Slater_old_inv.dat\n"},
     {lines(1, 1), lines(1, 1), kAbsent, kAbsent}, "", {}, {}, 150},
    // A second SIGTERM while the first one's traceback exchanges its signal
    // handlers is passed over: the report and its frames stay whole. Start-up
    // makes 8 sigaction calls; the exchange makes 62 (calls 9 to 70), putting
    // the handlers back as many again.
    {"SignalAtTheFirstHandlerOfTheTraceback", terminatedAtSigaction("9:signal=15"), Preparation::None, false, 1,
     0, {kTerminated, kTracebackHeader, "interface_test"},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    {"SignalAtTheLastHandlerOfTheTraceback", terminatedAtSigaction("70:signal=15"), Preparation::None, false, 1,
     0, {kTerminated, kTracebackHeader, "interface_test"},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    {"SignalWhileTheTracebackPutsTheHandlersBack", terminatedAtSigaction("100:signal=15"), Preparation::None,
     false, 1, 0, {kTerminated, kTracebackHeader, "interface_test"},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
    // A SIGTERM inside the kernel's first allocation: its report must not
    // enter the allocator again (the injection ends the run with 99 if it
    // does), which the first diagnostic's catalogue lookup once did.
    {"TerminatedInsideAnAllocation",
     {{"INJECT_ONLY_FROM", "libsherman_morrison"}, {"INJECT_NEW", "1:signal-inside=15"}}, Preparation::None,
     false, 1, 0,
     {kTerminated, kTracebackHeader, "MaponiA3", "interface_test"},
     {kComplete, kComplete, kAbsent, kAbsent}, "", {}, {}, std::nullopt, true},
    // The vDSO has no file: a fifo of its name in the working directory is
    // never opened (it would hang the report).
    {"FifoNamedAsTheVdso", {{"INJECT_WRITE", "4:signal=15"}}, Preparation::FifoNamedAsTheVdso, false, 1, 0,
     {kTerminated, kTracebackHeader, "interface_test"},
     {lines(2, 2), lines(1, 2), kAbsent, kAbsent}},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailurePathTest : public testing::TestWithParam<FailureCase> {};

void prepare(Preparation preparation, const std::filesystem::path& directory) {
  if (preparation == Preparation::DirectoryUnwritable)
    std::filesystem::permissions(directory, std::filesystem::perms(0555));
  if (preparation == Preparation::FirstFileIsDirectory)
    std::filesystem::create_directory(directory / "Slater_old.dat");
  if (preparation == Preparation::SecondFileIsDirectory)
    std::filesystem::create_directory(directory / "Slater_old_inv.dat");
  if (preparation == Preparation::FifoNamedAsTheVdso) {
    ASSERT_EQ(mkfifo((directory / "linux-vdso.so.1").c_str(), 0600), 0);
  }
}

std::string withDirectory(std::string text, const std::filesystem::path& directory) {
  const std::string placeholder = "{dir}";
  if (const auto at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), directory.string());
  return text;
}

void expectInOrder(const std::string& err, const std::vector<std::string>& parts,
                   const std::filesystem::path& directory) {
  if (parts.empty()) {
    EXPECT_EQ(err, "");
  }
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = err.find(withDirectory(part, directory), from);
    ASSERT_NE(at, std::string::npos) << "missing, in this order: " << part << "\nin:\n" << err;
    from = at + 1;
  }
}

void expectLines(const std::filesystem::path& file, const std::string& finished, FileLines expectation) {
  const std::optional<std::string> content = readFileIfPresent(file);
  ASSERT_EQ(content.has_value(), expectation.present) << file;
  if (!content) return;
  const std::size_t count = content->size() / expected::kLineBytes;
  EXPECT_EQ(content->size() % expected::kLineBytes, 0u) << file << " holds a partial line";
  EXPECT_GE(count, expectation.fewest) << file;
  EXPECT_LE(count, expectation.most) << file;
  EXPECT_EQ(*content, finished.substr(0, content->size())) << file;
}

TEST_P(FailurePathTest, ReportsEndsAndLeavesTheFilesAsExpected) {
  const FailureCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.uninstrumentedOnly) GTEST_SKIP() << "the sanitizer's runtime allocates on this path";
#endif
  ScratchDirectory directory;
  prepare(c.preparation, directory.path());
  RunSetup setup(PROGRAM_PATH, directory.path());
  setup.environment = c.environment;
  setup.preload = FAULT_INJECTION_PATH;
  setup.inBackground = c.inBackground;
  setup.closedDescriptors = c.closedDescriptors;
  setup.brokenPipes = c.brokenPipes;
  setup.fileSizeLimit = c.fileSizeLimit;
  // Far longer than any of these runs takes; a run that hangs fails.
  setup.timeout = std::chrono::seconds(30);
  setup.unprivileged = c.preparation == Preparation::DirectoryUnwritable;
  const RunOutcome run = runProgram(setup);
  if (run.exitStatus == 127) GTEST_SKIP() << "the program cannot be started from this build directory";

  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  EXPECT_EQ(run.signal, c.signal) << run.err;
  expectInOrder(run.err, c.errParts, directory.path());
  if (*c.outStart == '\0') {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart);
  }
  for (int f = 0; f < 4; ++f)
    if (c.files[f].most != kNotChecked.most)
      expectLines(directory.path() / kFileNames[f], *kFileContents[f], c.files[f]);
  EXPECT_FALSE(run.timedOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailurePathTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
