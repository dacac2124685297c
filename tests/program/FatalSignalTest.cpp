// Real processor faults and signals of every kind the handler tells apart,
// each committed by the probe after a normal start-up.
#include <gtest/gtest.h>

#include <csignal>

#include "ChildProcess.hpp"
#include "TestFiles.hpp"

namespace {

struct FaultCase {
  const char* fault;
  const char* message;  // the diagnostic's first line
  int exitStatus;       // -1 when the run ends by SIGABRT
};

const FaultCase kFaultCases[] = {
    {"null-store", "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n", 174},
    {"bound-opcode", "forrtl: severe (154): array index out of bounds\n", 154},
    // The faulting address holds no instruction: the handler must not fault
    // again when it looks at it.
    {"unmapped-instruction", "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n", 174},
    // Reported from the alternate stack.
    {"stack-overflow", "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n", 174},
    {"illegal-instruction", "forrtl: severe (168): Program Exception - illegal instruction\n", 168},
    {"integer-divide", "forrtl: severe (71): integer divide by zero\n", 71},
    {"float-divide", "forrtl: error (73): floating divide by zero\n", -1},
    {"float-invalid", "forrtl: error (65): floating invalid\n", -1},
    {"float-overflow", "forrtl: error (72): floating overflow\n", -1},
    {"float-underflow", "forrtl: error (74): floating underflow\n", -1},
    {"float-inexact", "forrtl: error (140): floating inexact\n", -1},
    // Sent, not raised by the processor: no cause to tell.
    {"sent-fpe", "forrtl: error (75): floating point exception\n", -1},
    {"quit", "forrtl: error (79): process quit (SIGQUIT)\n", -1},
    {"abort", "forrtl: error (76): Abort trap signal\n", -1},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault; }

class FatalSignalTest : public testing::TestWithParam<FaultCase> {};

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(FatalSignalTest, ReportsOnceAndEndsAsItsMessageSays) {
  const FaultCase& c = GetParam();
  ScratchDirectory directory;
  RunSetup setup(FAULT_PROBE_PATH, directory.path());
  setup.arguments = {c.fault};
  const RunOutcome run = runProgram(setup);
  EXPECT_EQ(run.err.substr(0, std::string(c.message).size()), c.message) << run.err;
  EXPECT_EQ(countOf(run.err, "forrtl:"), 1u) << run.err;
  EXPECT_EQ(run.out, "");
  if (c.exitStatus >= 0) {
    EXPECT_EQ(run.exitStatus, c.exitStatus);
  } else {
    EXPECT_EQ(run.signal, SIGABRT);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FatalSignalTest, testing::ValuesIn(kFaultCases),
                         [](const auto& info) {
                           std::string name = info.param.fault;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
