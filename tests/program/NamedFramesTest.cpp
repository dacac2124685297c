// The traceback names the driver's and the kernel's frames (routine, line,
// source) in every build type, also when the first traceback of the run is
// written inside the fatal-signal handler and has to read the debug
// information there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ChildProcess.hpp"
#include "TestFiles.hpp"

namespace {

struct NamedFrame {
  const char* routine;
  const char* source;  // base name; its folder below the project's sources
  const char* folder;
};

struct NamedFramesCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<NamedFrame> frames;  // each must appear in the traceback
};

constexpr NamedFrame kKernel{"MaponiA3", "SM_MaponiA3.cpp", "kernel/entries"};
constexpr NamedFrame kDriver{"interface_test", "fMaponiA3_test_4x4_2.cpp", "driver"};

const NamedFramesCase kCases[] = {
    // Reported by the handler of the abort that follows the exception.
    {"KernelScratchFailure", {{"INJECT_ONLY_FROM", "libsherman_morrison"}, {"INJECT_NEW", "1:fail"}},
     {kKernel, kDriver}},
    // Reported by the handler of a segmentation fault in the fourth write.
    {"SegmentationFault", {{"INJECT_WRITE", "4:signal=11"}}, {kDriver}},
    // Reported outside any handler.
    {"DriverStorageFailure", {{"INJECT_ONLY_FROM", "fMaponiA3_test_4x4_2"}, {"INJECT_MALLOC", "4:fail"}},
     {kDriver}},
};

void PrintTo(const NamedFramesCase& c, std::ostream* out) { *out << c.name; }

struct FrameColumns {
  std::string image, routine, line, source;
};

std::string trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// Image in 17 at column 0, routine in 17 at column 37, line in 10 at column
// 56, source from column 68.
std::vector<FrameColumns> frameColumns(const std::string& err) {
  std::vector<FrameColumns> frames;
  for (const std::string& line : splitLines(err))
    if (line.size() > 68 && line.compare(17, 2, "  ") == 0 && line.compare(54, 2, "  ") == 0)
      frames.push_back({trimmed(line.substr(0, 17)), trimmed(line.substr(37, 17)), trimmed(line.substr(56, 10)),
                        line.substr(68)});
  return frames;
}

std::size_t lineCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

class NamedFramesTest : public testing::TestWithParam<NamedFramesCase> {};

TEST_P(NamedFramesTest, DriverAndKernelFramesCarryRoutineLineAndSource) {
  ScratchDirectory directory;
  RunSetup setup(PROGRAM_PATH, directory.path());
  setup.environment = GetParam().environment;
  setup.preload = FAULT_INJECTION_PATH;
  const RunOutcome run = runProgram(setup);
  const std::vector<FrameColumns> frames = frameColumns(run.err);
  for (const NamedFrame& expected : GetParam().frames) {
    const auto frame = std::find_if(frames.begin(), frames.end(),
                                    [&](const FrameColumns& f) { return f.routine == expected.routine; });
    ASSERT_NE(frame, frames.end()) << expected.routine << " is not named in:\n" << run.err;
    EXPECT_EQ(frame->source, expected.source) << run.err;
    // A line of that source file.
    const std::size_t lines = lineCount(std::filesystem::path(PROJECT_SOURCE_DIR) / expected.folder / expected.source);
    ASSERT_FALSE(frame->line.empty());
    ASSERT_EQ(frame->line.find_first_not_of("0123456789"), std::string::npos) << frame->line;
    EXPECT_GE(std::stoul(frame->line), 1u);
    EXPECT_LE(std::stoul(frame->line), lines) << expected.source;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedFramesTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frames of the program's own image: each is the driver's, named from its
// source, or unnamed; `image` is the image column they show.
void expectOnlyDriverFramesNamed(const std::string& err, const std::string& image) {
  const std::vector<FrameColumns> frames = frameColumns(err);
  bool driverNamed = false;
  for (const FrameColumns& frame : frames) {
    if (frame.routine == "interface_test") {
      driverNamed = true;
      EXPECT_EQ(frame.image, image) << err;
    }
    if (frame.image != image) continue;
    EXPECT_TRUE(frame.routine == "Unknown" || frame.source == kDriver.source) << frame.routine << " in:\n" << err;
  }
  EXPECT_TRUE(driverNamed) << err;
}

// Run through the dynamic loader, as from a mount that forbids executing the
// program itself: /proc/self/exe is then the loader, not the program.
TEST(NamedFramesThroughTheLoaderTest, ProgramFramesNameTheProgramsImage) {
  const char* const loader = "/lib64/ld-linux-x86-64.so.2";
  if (!std::filesystem::exists(loader)) GTEST_SKIP() << loader << " is not there";
  ScratchDirectory directory;
  RunSetup setup(loader, directory.path());
  setup.arguments = {PROGRAM_PATH};
  setup.environment = {{"INJECT_WRITE", "4:signal=11"}};
  setup.preload = FAULT_INJECTION_PATH;
  const RunOutcome run = runProgram(setup);
  EXPECT_EQ(run.exitStatus, 174) << run.err;
  expectOnlyDriverFramesNamed(run.err, std::string("fMaponiA3_test_4x4_2").substr(0, 17));
}

// The program's file is replaced by another program while the run is
// stopped, before its first traceback reads any debug information: the
// frames are named from the file that is mapped, never from the new one.
TEST(NamedFramesAfterReplacementTest, FramesComeFromTheMappedFile) {
  ScratchDirectory directory;
  const std::filesystem::path program = directory / "prog";
  std::filesystem::copy_file(PROGRAM_PATH, program);
  RunSetup setup(program.string(), directory.path());
  // Stopped at the fourth write, terminated at the fifth.
  setup.environment = {{"INJECT_WRITE", "4:signal=19,5:signal=15"}};
  setup.preload = FAULT_INJECTION_PATH;
  setup.whileStopped = [&] {
    std::filesystem::copy_file(FAULT_PROBE_PATH, directory / "prog.new");
    std::filesystem::rename(directory / "prog.new", program);
  };
  const RunOutcome run = runProgram(setup);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  expectOnlyDriverFramesNamed(run.err, "prog");
}

}  // namespace
