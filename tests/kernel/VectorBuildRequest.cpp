// For the tests that run the whole kernel once on each vector build, which
// CTest names by SM_VECTOR_BUILD: the kernel must run the build asked for
// where the processor has it; where it lacks it, every test is skipped, and
// says why, rather than running the chosen build once more. And the name
// the library gives for the build in use, with the variable set or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "VectorBuilds.hpp"
#include "sherman_morrison.h"

namespace {

class VectorBuildRequest : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* requested = std::getenv("SM_VECTOR_BUILD");
    if (!requested) return;
    for (const sm_kernel::VectorBuild& build : sm_kernel::vectorBuilds()) {
      if (std::strcmp(build.name, requested) != 0) continue;
      if (!build.runsHere()) GTEST_SKIP() << "this processor cannot run the " << requested << " build";
      ASSERT_STREQ(SM_vectorBuild(), requested);
    }
  }
};

TEST(VectorBuildInUse, IsTheOneRequestedOrTheWidestThatRuns) {
  const char* expected =
      sm_kernel::chooseVectorBuild(sm_kernel::vectorBuilds(), std::getenv("SM_VECTOR_BUILD")).name;
  EXPECT_STREQ(SM_vectorBuild(), expected);
  EXPECT_EQ(SM_vectorBuild(), SM_vectorBuild()) << "the same static text every call";
}

const auto* const kRequest = ::testing::AddGlobalTestEnvironment(new VectorBuildRequest);

}  // namespace
