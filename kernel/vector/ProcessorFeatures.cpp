// Asks CPUID for the instruction sets and XGETBV for the registers the
// operating system saves on a context switch: a processor may have AVX-512
// while the system leaves its registers out, and then the build must not run.
#include "ProcessorFeatures.hpp"

#include <cpuid.h>

#include <cstdint>

namespace sm_kernel {
namespace {

// XCR0 bits 1 and 2: the operating system saves the SSE and AVX registers;
// bits 5 to 7 as well: it saves the AVX-512 mask and upper registers.
constexpr std::uint64_t kAvxStateSaved = 0x6;
constexpr std::uint64_t kAvx512StateSaved = 0xe6;

std::uint64_t readXcr0() {
  std::uint32_t low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

bool haveAvx() {
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if (!(ecx & bit_OSXSAVE) || !(ecx & bit_AVX)) return false;
  return (readXcr0() & kAvxStateSaved) == kAvxStateSaved;
}

bool haveAvx512() {
  unsigned int eax, ebx, ecx, edx;
  if (!haveAvx() || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  if (!(ebx & bit_AVX512F)) return false;
  return (readXcr0() & kAvx512StateSaved) == kAvx512StateSaved;
}

}  // namespace sm_kernel
