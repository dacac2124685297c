// The workspace query and the checks of the workspace entry: a size for
// exactly the sizes SM_update accepts, growing with the count of updates,
// the workspace checked after every other argument, and the C++ face.
#include <gtest/gtest.h>
#include <sherman_morrison.h>
#include <sherman_morrison.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "KernelTestSupport.hpp"

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

struct SizeCase {
  const char* name;
  std::uint32_t Slater_inv_ld, Dim, N_updates, Updates_ld;
  bool accepted;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WorkspaceSize, GivenForTheSizesThatSMUpdateAccepts) {
  const SizeCase& c = GetParam();
  const std::size_t bytes = SM_updateWorkspaceSize(c.Slater_inv_ld, c.Dim, c.N_updates, c.Updates_ld);
  if (c.accepted) {
    EXPECT_GT(bytes, 0u);
  } else {
    EXPECT_EQ(bytes, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkspaceSize,
    ::testing::Values(SizeCase{"Empty", 0, 0, 0, 0, true},
                      SizeCase{"NoUpdates", 4, 4, 0, 4, true},
                      SizeCase{"Padded", 9, 4, 3, 5, true},
                      SizeCase{"LargestOrder", 65535, 65535, 1, 65535, true},
                      SizeCase{"InverseLeadingDimensionBelowOrder", 3, 4, 1, 4, false},
                      SizeCase{"UpdatesLeadingDimensionBelowOrder", 4, 4, 1, 3, false},
                      SizeCase{"OrderSquaredBeyond32Bits", 65536, 65536, 1, 65536, false},
                      SizeCase{"UpdatesBeyond32Bits", 65535, 65535, 65538, 65535, false},
                      SizeCase{"UpdateCountPlusOneBeyond32Bits", 1, 1, kMax, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkspaceSize, GrowsWithTheOrderAndTheUpdates) {
  const std::size_t base = SM_updateWorkspaceSize(64, 64, 4, 64);
  EXPECT_GT(SM_updateWorkspaceSize(64, 64, 5, 64), base);
  EXPECT_GT(SM_updateWorkspaceSize(128, 128, 4, 128), base);
  EXPECT_EQ(SM_updateWorkspaceSize(96, 64, 4, 80), base);  // padding changes nothing yet
}

// An argument out of range is named before the workspace, even a null one.
TEST(WorkspaceEntry, NamesOtherArgumentsBeforeTheWorkspace) {
  std::vector<double> inverse = {1, 0, 0, 1};
  const std::vector<double> updates = {0.5, 0};
  const std::uint32_t columns[] = {3};
  SM_Failure failure{};
  EXPECT_EQ(SM_updateInWorkspace(inverse.data(), 2, 2, 1, updates.data(), 2, columns, 0.0,
                                 nullptr, &failure, nullptr, 0),
            SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_UPDATES_INDEX);
  EXPECT_EQ(failure.update, 1u);
  EXPECT_TRUE(kernel_test::sameBits({1, 0, 0, 1}, inverse));
}

// The C++ face: both overloads give the C entry's bits, in a workspace of
// the size it gives; a workspace span one byte short is refused.
TEST(WorkspaceEntryCxx, GivesTheBitsOfTheCEntry) {
  const kernel_test::KernelCase c = kernel_test::builtInCase();
  const kernel_test::CheckedRun expected = kernel_test::runChecked(c, 0.0, 2, 0);
  ASSERT_EQ(expected.status, SM_SUCCESS);
  std::vector<std::byte> workspace(sherman_morrison::workspaceSize(6, 4, 2, 4));

  std::vector<double> dense = c.Slater_inv;
  const auto outcome =
      sherman_morrison::updateInWorkspace(dense, 4, c.Updates, c.Updates_index, workspace);
  EXPECT_TRUE(outcome);
  EXPECT_EQ(outcome.ratio.value, expected.ratio.value);
  EXPECT_TRUE(kernel_test::sameBits(expected.inverse, dense));

  std::vector<double> padded = kernel_test::padColumns(c.Slater_inv, 4, 4, 6);
  EXPECT_TRUE(sherman_morrison::updateInWorkspace(padded, 6, 4, c.Updates, 4, c.Updates_index,
                                                  workspace));
  EXPECT_TRUE(kernel_test::sameBits(expected.inverse, kernel_test::unpadColumns(padded, 4, 4, 6)));

  std::vector<double> untouched = c.Slater_inv;
  const auto refused = sherman_morrison::updateInWorkspace(
      untouched, 4, c.Updates, c.Updates_index, std::span(workspace).first(workspace.size() - 1));
  EXPECT_EQ(refused.status, sherman_morrison::Status::invalidArgument);
  EXPECT_EQ(refused.failure.argument, SM_ARGUMENT_WORKSPACE_BYTES);
  EXPECT_TRUE(kernel_test::sameBits(c.Slater_inv, untouched));
}

}  // namespace
