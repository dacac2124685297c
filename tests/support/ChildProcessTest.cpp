// The runner's promises to the tests that use it: how the child ended, its
// two outputs apart, and the state it starts from (environment, directory,
// descriptors, signals, user), with a hung child killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "TestFiles.hpp"

namespace {

RunSetup shell(const std::string& script) {
  RunSetup setup("/bin/sh");
  setup.arguments = {"-c", script};
  return setup;
}

TEST(ChildProcessTest, ReportsHowTheChildEnded) {
  const struct {
    const char* name;
    RunSetup setup;
    int exitStatus;
    int signal;
  } cases[] = {
      {"exit", shell("exit 3"), 3, 0},
      {"signal", shell("kill -TERM $$"), -1, SIGTERM},
      {"no such program", RunSetup("/nonexistent/program"), 127, 0},
      {"no such directory", RunSetup("/bin/true", "/nonexistent/directory"), 126, 0},
  };
  for (const auto& c : cases) {
    const RunOutcome run = runProgram(c.setup);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name;
    EXPECT_EQ(run.signal, c.signal) << c.name;
    EXPECT_FALSE(run.timedOut) << c.name;
  }
}

TEST(ChildProcessTest, CollectsStandardOutputAndErrorApart) {
  const RunOutcome run = runProgram(shell("printf 'to out\\n'; printf 'to err\\n' >&2; printf more"));
  EXPECT_EQ(run.out, "to out\nmore");
  EXPECT_EQ(run.err, "to err\n");
}

// Nothing of the test's own environment gets through; chosen variables
// replace the base ones of the same name, and the last choice wins.
TEST(ChildProcessTest, StartsFromACleanEnvironmentWithTheChosenVariables) {
  ASSERT_EQ(setenv("FOR_DISABLE_STACK_TRACE", "leaked", 1), 0);
  RunSetup setup("/usr/bin/env");
  setup.addVariables({"FORT_BUFFERED=yes", "EQUALS=a=b", "CHOSEN=first", "CHOSEN=second"});
  setup.preload = "/nonexistent/library.so";
  const RunOutcome run = runProgram(setup);
  unsetenv("FOR_DISABLE_STACK_TRACE");
  std::vector<std::string> lines = splitLines(run.out);
  std::erase_if(lines, [](const std::string& line) { return line.rfind("ASAN_OPTIONS=", 0) == 0; });
  EXPECT_EQ(lines, (std::vector<std::string>{"PATH=/usr/bin:/bin", "FORT_BUFFERED=yes", "EQUALS=a=b",
                                             "CHOSEN=second", "LD_PRELOAD=/nonexistent/library.so"}));
  EXPECT_THROW(setup.addVariables({"NO_EQUALS_SIGN"}), std::invalid_argument);
}

TEST(ChildProcessTest, RunsInTheGivenDirectoryOrWhereTheTestRuns) {
  ScratchDirectory directory;
  EXPECT_EQ(runProgram(RunSetup("/bin/pwd", directory.path())).out, directory.path().string() + "\n");
  EXPECT_EQ(runProgram(RunSetup("/bin/pwd")).out, std::filesystem::current_path().string() + "\n");
}

// A descriptor the test holds open without close-on-exec stays out, and
// standard input reads nothing.
TEST(ChildProcessTest, PassesOnlyTheThreeStandardDescriptors) {
  const int held = open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 0);
  const RunOutcome run = runProgram(shell("ls /proc/self/fd; readlink /proc/self/fd/0"));
  close(held);
  // The fourth is the directory that ls itself reads.
  EXPECT_EQ(run.out, "0\n1\n2\n3\n/dev/null\n");
}

TEST(ChildProcessTest, StartsWithDefaultSignalsOrAsABackgroundJob) {
  // Whatever the test ignores or blocks does not reach the child.
  std::signal(SIGUSR1, SIG_IGN);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr2, nullptr);
  RunSetup setup("/bin/grep");  // not a shell: that clears its signal mask itself
  setup.arguments = {"-E", "^Sig(Blk|Ign)", "/proc/self/status"};
  const RunOutcome normal = runProgram(setup);
  setup.inBackground = true;
  const RunOutcome background = runProgram(setup);
  sigprocmask(SIG_UNBLOCK, &usr2, nullptr);
  std::signal(SIGUSR1, SIG_DFL);
  EXPECT_EQ(normal.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  EXPECT_EQ(background.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000006\n");  // SIGINT, SIGQUIT
}

// The shell shows the limit in blocks of 512 bytes.
TEST(ChildProcessTest, LimitsCoreFilesUnlessAskedNotTo) {
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &own), 0);
  if (own.rlim_max < 4 * 512) GTEST_SKIP() << "the hard core limit is below 4 blocks";
  const rlimit fourBlocks{4 * 512, own.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &fourBlocks), 0);
  RunSetup setup = shell("ulimit -c");
  const RunOutcome limited = runProgram(setup);
  setup.noCoreFile = false;
  const RunOutcome inherited = runProgram(setup);
  setrlimit(RLIMIT_CORE, &own);
  EXPECT_EQ(limited.out, "0\n");
  EXPECT_EQ(inherited.out, "4\n");
}

TEST(ChildProcessTest, RunsAsNobodyWhenUnprivileged) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can change to another user";
  RunSetup setup("/usr/bin/id");
  setup.arguments = {"-u"};
  EXPECT_EQ(runProgram(setup).out, "0\n");
  setup.unprivileged = true;
  EXPECT_EQ(runProgram(setup).out, "65534\n");
}

TEST(ChildProcessTest, KillsAChildThatRunsPastItsTimeout) {
  RunSetup setup("/bin/sleep");
  setup.arguments = {"30"};
  setup.timeout = std::chrono::seconds(1);
  const RunOutcome run = runProgram(setup);
  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.exitStatus, -1);
}

}  // namespace
