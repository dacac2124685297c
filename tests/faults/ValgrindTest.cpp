// The program under valgrind's memcheck: no invalid access, no use of
// undefined values, and nothing lost (definitely, indirectly or possibly)
// when it ends, both after a successful run and on the way out of a failed
// one. Blocks still reachable at the end are the frame's to keep: a unit
// retired on the way out stays in the frame's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "ExpectedFiles.hpp"
#include "TestFiles.hpp"

namespace {

constexpr int kMemcheckError = 99;

const std::vector<std::string> kMemcheckOptions = {
    "--quiet",
    "--error-exitcode=" + std::to_string(kMemcheckError),
    "--leak-check=full",
    "--errors-for-leak-kinds=definite,indirect,possible",
    "--show-leak-kinds=definite,indirect,possible",
};

struct MemcheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  bool firstFileIsDirectory;
  int exitStatus;
};

const MemcheckCase kCases[] = {
    {"LineByLine", {}, false, 0},
    {"Buffered", {{"FORT_BUFFERED", "yes"}}, false, 0},
    // The open of unit 2000 fails: message 30, the traceback, the ending path.
    {"OpenFailure", {}, true, 30},
};

void PrintTo(const MemcheckCase& c, std::ostream* out) { *out << c.name; }

class MemcheckTest : public testing::TestWithParam<MemcheckCase> {};

TEST_P(MemcheckTest, ReportsNoErrorAndNoLeak) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  if (std::string(VALGRIND_PATH).empty()) GTEST_SKIP() << "valgrind is not installed";
  const MemcheckCase& c = GetParam();
  ScratchDirectory directory;
  if (c.firstFileIsDirectory) std::filesystem::create_directory(directory.path() / "Slater_old.dat");
  RunSetup setup(VALGRIND_PATH, directory.path());
  setup.arguments = kMemcheckOptions;
  setup.arguments.push_back(PROGRAM_PATH);
  setup.environment = c.environment;
  const RunOutcome run = runProgram(setup);

  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  EXPECT_EQ(run.out, "");
  // Memcheck's own lines begin with ==<pid>==.
  EXPECT_EQ(run.err.find("=="), std::string::npos) << run.err;
  if (c.exitStatus == 0) {
    EXPECT_EQ(readFileIfPresent(directory.path() / "Slater_old.dat"), expected::kSlaterOld);
    EXPECT_EQ(readFileIfPresent(directory.path() / "Slater_old_inv.dat"), expected::kSlaterOldInverse);
    EXPECT_EQ(readFileIfPresent(directory.path() / "Slater.dat"), expected::kSlater);
    EXPECT_EQ(readFileIfPresent(directory.path() / "Slater_inv.dat"), expected::kSlaterInverse);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, MemcheckTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
