// The bound on the kernel's scratch that README.md gives its callers, at
// most 2·m·n + 49·n + 168·m + 16500 doubles, holds for the block the kernel
// requests: small orders with many updates (where each update's vector is
// rounded up most), orders around stage 1's blocks, and large ones. A change
// of the scratch's layout that breaks it must change the README too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include <sherman_morrison.h>

namespace {

double documentedBoundBytes(std::uint32_t n, std::uint32_t m) {
  return 8.0 * (2.0 * m * n + 49.0 * n + 168.0 * m + 16500.0);
}

TEST(ScratchBound, TheReadmeBoundCoversTheBlockRequested) {
  const std::uint32_t orders[] = {1, 2, 9, 17, 64, 255, 257, 511, 513, 1025, 2048, 4097};
  const std::uint32_t updateCounts[] = {1, 2, 6, 7, 16, 64, 300, 20000};
  for (std::uint32_t n : orders) {
    for (std::uint32_t m : updateCounts) {
      const std::size_t bytes = SM_updateWorkspaceSize(n, n, m, n);
      EXPECT_LE(static_cast<double>(bytes), documentedBoundBytes(n, m))
          << "n = " << n << ", m = " << m;
    }
  }
}

}  // namespace
