// openClosedStandardDescriptors: /dev/null on each standard descriptor the
// process was started without.
#include "process/StandardDescriptors.hpp"

#include <fcntl.h>

#include "common/SystemCalls.hpp"

namespace {
constexpr int kStandardDescriptors = 3;
}

void openClosedStandardDescriptors() noexcept {
  // Taken in ascending order, so that an open gets the lowest free number:
  // the one that is missing.
  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (isDescriptorOpen(descriptor)) continue;
    int opened = -1;
    // Without /dev/null there is nothing better to put there.
    if (openFile("/dev/null", O_RDWR, 0, opened) != 0) return;
  }
}
