// The processor check accepts every identification an x86-64 processor can
// give and refuses only one that fails or contradicts itself.
#include <gtest/gtest.h>

#include "process/ProcessorCheck.hpp"

namespace {

// A plain x86-64 baseline processor: leaf 1 EDX with x87, CX8, CMOV, FXSR,
// SSE, SSE2; leaf 0x80000001 EDX with long mode.
constexpr ProcessorIdentity kBaseline{1, 0x80000001u, 0x07008101u, 1u << 29};

TEST(ProcessorCheckTest, ThisProcessorPasses) {
  EXPECT_TRUE(isConsistentIdentity(identifyProcessor()));
}

TEST(ProcessorCheckTest, BaselineAndRicherIdentitiesPass) {
  EXPECT_TRUE(isConsistentIdentity(kBaseline));
  EXPECT_TRUE(isConsistentIdentity({0x20, 0x80000008u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST(ProcessorCheckTest, FailedOrContradictoryIdentitiesAreRefused) {
  struct Case {
    const char* what;
    ProcessorIdentity identity;
  };
  const Case cases[] = {
      {"no feature leaf", {0, 0x80000001u, 0x07008101u, 1u << 29}},
      {"no extended leaves", {1, 0, 0x07008101u, 1u << 29}},
      {"extended range below its base", {1, 0x00000005u, 0x07008101u, 1u << 29}},
      {"no long mode", {1, 0x80000001u, 0x07008101u, 0}},
      {"no SSE2", {1, 0x80000001u, 0x03008101u, 1u << 29}},
      {"no CMOV", {1, 0x80000001u, 0x07000101u, 1u << 29}},
      {"nothing reported", {}},
  };
  for (const Case& c : cases) EXPECT_FALSE(isConsistentIdentity(c.identity)) << c.what;
}

}  // namespace
