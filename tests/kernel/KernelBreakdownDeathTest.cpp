// Break-down: no remaining candidate above zero at a pivot step ends the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>
#include <ostream>
#include <string>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::identity;
using kernel_test::KernelCase;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct BreakdownCase {
  const char* name;
  KernelCase input;
};

// Shown by name where GoogleTest prints the parameter (ctest lists it too).
void PrintTo(const BreakdownCase& c, std::ostream* os) { *os << c.name; }

class KernelBreakdownDeathTest : public ::testing::TestWithParam<BreakdownCase> {};

TEST_P(KernelBreakdownDeathTest, WritesLineOnceAndEndsWithStatus2) {
  kernel_test::expectBreakdown(GetParam().input, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelBreakdownDeathTest,
    ::testing::Values(
        BreakdownCase{"AllZeroAtFirstStep", {2, 2, identity(2), {-1, 0, 0, -1}, {1, 2}}},
        // Update 3 goes first and leaves updates 1 and 2 at zero.
        BreakdownCase{"AllZeroAtSecondStep",
                      {3, 3, identity(3), {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {1, 2, 3}}},
        // Step 1 sees NaN, 0.25, 0.5 and must take update 3, swapping update 1
        // to position 3. Step 2 then sees update 2 at -0.75 - 0.5 * 0.5 + 1 = 0
        // and update 1 still NaN: nothing above zero, position 2 (update 2) is
        // taken and breaks down. Choosing the NaN at step 1, or rotating
        // update 1 into position 2, would run on to a NaN result instead.
        BreakdownCase{"ZeroTakenOnceNaNPassedOver",
                      {3, 3, identity(3), {kNaN, 0, 0, 0, -0.75, 0.25, 0, 0.5, -0.5}, {1, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With standard output a pipe whose reader has gone, the line cannot be
// written; the run still ends with status 2, not by SIGPIPE.
TEST(KernelBreakdownStatusDeathTest, EndsWithStatus2WhenStandardOutputIsABrokenPipe) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<double> updates = {-1, 0, 0, -1};
  const std::vector<std::uint32_t> columns = {1, 2};
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(99);
        std::vector<double> inverse = identity(2);
        MaponiA3(inverse.data(), 2, 2, updates.data(), columns.data());
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
