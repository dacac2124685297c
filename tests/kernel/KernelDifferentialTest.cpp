// The kernel against the independent dense transcription, bit for bit, on
// seeded random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RandomCases.hpp"

namespace {

using kernel_test::CaseGenerator;
using kernel_test::KernelCase;

constexpr std::uint64_t kSeed = 20240611;
constexpr int kCases = 4000;

// The reference's result, or nothing where it breaks down.
bool referenceResult(const KernelCase& c, std::vector<double>& result) {
  result = c.Slater_inv;
  return dense_reference::tryDenseMaponiA3(result.data(), c.n, c.m, c.Updates.data(),
                                           c.Updates_index.data());
}

std::string describeCase(int number, const KernelCase& c) {
  return "case " + std::to_string(number) + ": n = " + std::to_string(c.n) +
         ", m = " + std::to_string(c.m);
}

TEST(KernelDifferential, AgreesBitForBitWithDenseReference) {
  CaseGenerator generator(kSeed);
  int breakdowns = 0, someNaN = 0, allNaN = 0, finite = 0, mismatches = 0;
  std::string out = kernel_test::stdoutDuring([&] {
    for (int number = 0; number < kCases && mismatches < 5; ++number) {
      const KernelCase c = generator.next();
      std::vector<double> expected;
      if (!referenceResult(c, expected)) {
        ++breakdowns;  // the kernel would end the process; see the death test
        continue;
      }
      const std::vector<double> result = kernel_test::runKernel(c);
      const auto same = kernel_test::sameBits(expected, result);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << describeCase(number, c) << ": " << same.message();
      }
      int nans = 0;
      for (double v : result) nans += std::isnan(v);
      if (nans == 0) ++finite;
      if (nans > 0) ++someNaN;
      if (nans > 0 && nans == static_cast<int>(result.size())) ++allNaN;
    }
  });
  EXPECT_EQ(out, "");
  // The generated inputs do reach the paths they are meant to reach.
  EXPECT_GT(breakdowns, 100);
  EXPECT_GT(allNaN, 100);
  EXPECT_GT(someNaN, allNaN);
  EXPECT_GT(finite, kCases / 2);
}

// The kernel breaks down exactly where the reference does: a sample of the
// generated break-downs, each in a child process.
TEST(KernelDifferentialDeathTest, BreaksDownWhereReferenceDoes) {
  CaseGenerator generator(kSeed);
  int checked = 0;
  for (int number = 0; number < kCases && checked < 8; ++number) {
    const KernelCase c = generator.next();
    std::vector<double> expected;
    if (referenceResult(c, expected) || number % 7 != 0) continue;
    SCOPED_TRACE(describeCase(number, c));
    kernel_test::expectBreakdown(c, std::to_string(number));
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

}  // namespace
