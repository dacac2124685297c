// The traceback's layout, its frames and its notices, from real runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "DiagnosticProbeRun.hpp"
#include "TestFiles.hpp"

namespace {

const std::string kHeader =
    "Image              PC                Routine            Line        Source             ";
const std::string kOverflowNotice = "\nStack trace buffer overflow; further frames not shown.\n";
const std::string kStoppedNotice = "\nStack trace terminated abnormally.\n";

struct FrameLine {
  std::string image, pc, routine, line, source;
};

bool isUpperHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); });
}

bool isLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

std::string trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  const std::size_t start = text.find_first_not_of(' ');
  return end == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// Image in 17, PC in 16 upper-case digits, routine in 17, line right-aligned
// in 10, each followed by two blanks, then the source file's base name.
std::optional<FrameLine> parseFrameLine(const std::string& line) {
  constexpr std::size_t kSourceColumn = 17 + 2 + 16 + 2 + 17 + 2 + 10 + 2;
  if (line.size() <= kSourceColumn) return std::nullopt;
  for (std::size_t gap : {17u, 35u, 54u, 66u}) {
    if (line.compare(gap, 2, "  ") != 0) return std::nullopt;
  }
  FrameLine frame{trimmed(line.substr(0, 17)), line.substr(19, 16), trimmed(line.substr(37, 17)),
                  line.substr(56, 10), line.substr(kSourceColumn)};
  const bool lineIsNumber = frame.line.find_first_not_of(' ') != std::string::npos &&
                            std::all_of(frame.line.begin() + frame.line.find_first_not_of(' '), frame.line.end(),
                                        [](char c) { return std::isdigit(c); });
  if (!isUpperHex(frame.pc) || (frame.line != "   Unknown" && !lineIsNumber) ||
      frame.source.find(' ') != std::string::npos || frame.image.empty() || frame.routine.empty()) {
    return std::nullopt;
  }
  frame.line = trimmed(frame.line);
  return frame;
}

// The frame lines after the message line and the header; fails the test on
// any line out of layout.
std::vector<FrameLine> frameLines(const std::string& err) {
  const std::vector<std::string> lines = splitLines(err);
  EXPECT_GE(lines.size(), 3u);
  if (lines.size() < 3) return {};
  EXPECT_EQ(lines[1], kHeader);
  std::vector<FrameLine> frames;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::optional<FrameLine> frame = parseFrameLine(lines[i]);
    EXPECT_TRUE(frame.has_value()) << "line " << i << ": [" << lines[i] << "]";
    if (frame.has_value()) frames.push_back(*frame);
  }
  return frames;
}

// "chainInner 42" lines that the probe writes before each call.
std::map<std::string, std::string> callLines(const std::string& out) {
  std::map<std::string, std::string> lines;
  for (const std::string& line : splitLines(out)) {
    const std::size_t blank = line.find(' ');
    lines[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return lines;
}

TEST(TracebackTest, HeaderIs88BytesOfFiveColumns) {
  EXPECT_EQ(kHeader.size() + 1, 88u);
  const RunOutcome run = runProbe({"report", "41"});
  EXPECT_EQ(run.err.substr(0, run.err.find('\n', run.err.find('\n') + 1) + 1),
            "forrtl: severe (41): insufficient virtual memory\n" + kHeader + "\n");
}

TEST(TracebackTest, FirstLinesAreTheCallersOfTheReportInOrder) {
  const RunOutcome run = runProbe({"chain"});
  ASSERT_EQ(run.exitStatus, 174);
  const std::vector<FrameLine> frames = frameLines(run.err);
  ASSERT_GE(frames.size(), 5u);
  const std::map<std::string, std::string> lines = callLines(run.out);
  const struct {
    const char* routine;  // link-level names
    const char* caller;
  } expected[] = {{"_Z10chainInnerv", "chainInner"}, {"_Z11chainMiddlev", "chainMiddle"}, {"_Z10chainOuterv", "chainOuter"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(frames[i].routine, expected[i].routine);
    EXPECT_EQ(frames[i].line, lines.at(expected[i].caller)) << expected[i].routine;
    EXPECT_EQ(frames[i].source, "DiagnosticsProbe.cpp");
    EXPECT_EQ(frames[i].image, "diagnostic_probe");
  }
  EXPECT_EQ(frames[3].routine, "main");
  // Outward of main: the C library and the program's start, which the build
  // records nothing for.
  for (std::size_t i = 4; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].routine, "Unknown");
    EXPECT_EQ(frames[i].line, "Unknown");
    EXPECT_EQ(frames[i].source, "Unknown");
  }
  EXPECT_EQ(frames[4].image, "libc.so.6");
}

TEST(TracebackTest, FrameRoutinesAreUnknownAndLongNamesAreCut) {
  // allocateArray reports message 179; its own frame belongs to the frame.
  const RunOutcome run = runProbe({"storage"});
  ASSERT_EQ(run.exitStatus, 179);
  const std::string unknown = " Unknown               Unknown  Unknown";
  const std::vector<std::string> lines = splitLines(run.err);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(17 + 2 + 16 + 1), unknown);
  const std::vector<FrameLine> frames = frameLines(run.err);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[1].routine, std::string("_Z16requestHugeArrayv").substr(0, 17));
}

TEST(TracebackTest, WalkPassesThroughTheSignalFrame) {
  const RunOutcome run = runProbe({"segv"});
  ASSERT_EQ(run.exitStatus, 174);
  const std::vector<FrameLine> frames = frameLines(run.err);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0].routine, "Unknown");  // the fatal-signal handler
  EXPECT_EQ(frames[1].image, "libc.so.6");  // the signal trampoline
  EXPECT_EQ(frames[2].routine, "_Z9faultHerePVi");
  EXPECT_EQ(frames[3].routine, "main");
}

// The long form's block for one frame, with its PC as `pc`.
std::string longFrame(const std::string& number, const std::string& image, const std::string& pc,
                      const std::string& routine, const std::string& source, const std::string& line) {
  return "--------- Frame # " + number + " ---------------------------------------\n\nImage:         " + image +
         "\nPC:            0x" + pc + "\nRoutine name:  " + routine + "\nSource file:   " + source +
         "\nLine number:   " + line + "\n\n";
}

// The PCs the long form shows, in order.
std::vector<std::string> longFormPcs(const std::string& err) {
  std::vector<std::string> pcs;
  const std::string label = "\nPC:            0x";
  for (std::size_t at = err.find(label); at != std::string::npos; at = err.find(label, at + 1)) {
    pcs.push_back(err.substr(at + label.size(), 16));
  }
  return pcs;
}

const std::string kLongFormHeading = "\n\nTraceback symbolic or hex stack dump follows:\n\n";

TEST(TracebackTest, LongFormNumbersFramesWithFullSourceNames) {
  for (const char* variable : {"FOR_ENABLE_VERBOSE_STACK_TRACE=1", "TBK_ENABLE_VERBOSE_STACK_TRACE=yes"}) {
    const RunOutcome run = runProbe({"chain"}, {variable});
    ASSERT_EQ(run.exitStatus, 174);
    const std::vector<std::string> pcs = longFormPcs(run.err);
    ASSERT_GE(pcs.size(), 5u) << variable;
    for (const std::string& pc : pcs) EXPECT_TRUE(isLowerHex(pc)) << pc;
    const std::map<std::string, std::string> lines = callLines(run.out);
    const std::string expected =
        "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n" + kLongFormHeading +
        longFrame("0", "diagnostic_probe", pcs[0], "_Z10chainInnerv", PROBE_SOURCE, lines.at("chainInner")) +
        longFrame("1", "diagnostic_probe", pcs[1], "_Z11chainMiddlev", PROBE_SOURCE, lines.at("chainMiddle"));
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << variable;
    EXPECT_NE(run.err.find(longFrame("4", "libc.so.6", pcs[4], "Unknown", "Unknown", "Unknown")), std::string::npos)
        << run.err;
  }
}

TEST(TracebackTest, LongFormOfASignalDumpsTheRegistersFirst) {
  const RunOutcome run = runProbe({"segv"}, {"FOR_ENABLE_VERBOSE_STACK_TRACE=1"});
  ASSERT_EQ(run.exitStatus, 174);
  const std::size_t rip = run.err.find("RIP: 0x");
  const std::size_t heading = run.err.find(kLongFormHeading);
  ASSERT_NE(rip, std::string::npos);
  ASSERT_NE(heading, std::string::npos);
  EXPECT_LT(rip, heading);
  // The faulting frame's PC is the faulting instruction itself.
  const std::string faultingPc = run.err.substr(rip + 7, 16);
  EXPECT_NE(run.err.find("PC:            0x" + faultingPc + "\nRoutine name:  _Z9faultHerePVi\n"), std::string::npos)
      << run.err;
}

TEST(TracebackTest, OverflowNoticeEndsAFullBuffer) {
  const RunOutcome run = runProbe({"deep", "1000"});
  ASSERT_EQ(run.exitStatus, 41);
  EXPECT_EQ(run.err.size(), 16384u);
  ASSERT_GT(run.err.size(), kOverflowNotice.size());
  EXPECT_EQ(run.err.substr(run.err.size() - kOverflowNotice.size()), kOverflowNotice);
  // Every line before the cut one is a whole frame line. The room may end
  // exactly at a line end, and then nothing of the next line is shown.
  const std::string shown = run.err.substr(0, run.err.size() - kOverflowNotice.size());
  const bool cutInsideALine = shown.back() != '\n';
  const std::vector<std::string> lines = splitLines(shown);
  ASSERT_GT(lines.size(), 100u);
  const std::size_t wholeLines = cutInsideALine ? lines.size() - 1 : lines.size();
  for (std::size_t i = 2; i < wholeLines; ++i) {
    EXPECT_TRUE(parseFrameLine(lines[i]).has_value()) << lines[i];
  }
  if (!cutInsideALine) return;
  // The recursive frames share one return address, so the cut line is a
  // proper beginning of the line before it.
  const std::string& cut = lines.back();
  const std::string& whole = lines[lines.size() - 2];
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(whole.substr(0, cut.size()), cut);
}

// A file failure whose name nearly fills the buffer, or more than fills it:
// the message line is cut if it must be, never its line end or the notice.
struct LongMessageCase {
  const char* name;
  std::size_t pathLength;
  bool messageWhole;
};

void PrintTo(const LongMessageCase& c, std::ostream* out) { *out << c.name; }

const LongMessageCase kLongMessageCases[] = {
    {"HeaderCutShort", 16200, true},
    {"RoomForLittleMoreThanTheNotice", 16260, true},
    // The message line (51 bytes before the name) ends exactly where the room
    // for its line end and the notice begins, and one byte past it.
    {"MessageFillsItsRoom", 16276, true},
    {"MessageOneByteTooLong", 16277, false},
    {"MessageEndsInTheNoticeRoom", 16300, false},
    {"MessagePastTheBuffer", 16400, false},
    {"MessageFarPastTheBuffer", 40000, false},
};

class LongMessageTest : public testing::TestWithParam<LongMessageCase> {};

TEST_P(LongMessageTest, KeepsTheLineEndAndTheNotice) {
  const std::string path = "/" + std::string(GetParam().pathLength - 1, 'd');
  const RunOutcome run = runProbe({"io", "30", "2000", path, std::to_string(EISDIR)});
  ASSERT_EQ(run.exitStatus, 30);
  // The system-error line is written apart, before the diagnostic.
  const std::size_t systemLineEnd = run.err.find('\n');
  ASSERT_NE(systemLineEnd, std::string::npos);
  const std::string diagnostic = run.err.substr(systemLineEnd + 1);
  const std::string message = "forrtl: severe (30): open failure, unit 2000, file " + path;

  EXPECT_LE(diagnostic.size(), 16384u);
  ASSERT_GT(diagnostic.size(), kOverflowNotice.size());
  EXPECT_EQ(diagnostic.substr(diagnostic.size() - kOverflowNotice.size()), kOverflowNotice);
  const std::size_t lineEnd = diagnostic.find('\n');
  const std::string shown = diagnostic.substr(0, lineEnd);
  if (GetParam().messageWhole) {
    EXPECT_EQ(shown, message);
  } else {
    // Cut so that the line end and the notice end a full buffer.
    EXPECT_EQ(message.substr(0, shown.size()), shown);
    EXPECT_EQ(diagnostic.size(), 16384u);
    EXPECT_EQ(lineEnd + 1 + kOverflowNotice.size(), diagnostic.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongMessageTest, testing::ValuesIn(kLongMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TracebackTest, ShortTracebackNeedsNoOverflowNotice) {
  const RunOutcome run = runProbe({"deep", "20"});
  ASSERT_EQ(run.exitStatus, 41);
  EXPECT_EQ(run.err.find("overflow"), std::string::npos);
  EXPECT_EQ(frameLines(run.err).size(), 21u + 4u);  // descend, main, libc twice, _start
}

TEST(TracebackTest, FaultDuringTheWalkStopsItAndRestoresHandlers) {
  const RunOutcome run = runProbe({"badframe"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "handler kept\n");
  ASSERT_GT(run.err.size(), kStoppedNotice.size());
  EXPECT_EQ(run.err.substr(run.err.size() - kStoppedNotice.size()), kStoppedNotice);
  const std::vector<FrameLine> frames = frameLines(run.err.substr(0, run.err.size() - kStoppedNotice.size()));
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].routine, std::string("_Z21reportBeneathBadFramev").substr(0, 17));
}

}  // namespace
