// The start-up check of the processor's identification through CPUID.
#include "process/ProcessorCheck.hpp"

#include <cpuid.h>
#include <unistd.h>

#include <cstdlib>

#include "common/SystemCalls.hpp"

namespace {

constexpr unsigned kExtendedBase = 0x80000000u;
constexpr unsigned kExtendedFeaturesLeaf = 0x80000001u;

// Leaf 1, EDX.
constexpr unsigned kX87 = 1u << 0;
constexpr unsigned kCompareExchange8 = 1u << 8;
constexpr unsigned kConditionalMove = 1u << 15;
constexpr unsigned kFxSave = 1u << 24;
constexpr unsigned kSse = 1u << 25;
constexpr unsigned kSse2 = 1u << 26;
// The six bits together are 0x07008101; the test in isConsistentIdentity needs them all, not just
// some.
constexpr unsigned kBaselineBasic =
    kX87 | kCompareExchange8 | kConditionalMove | kFxSave | kSse | kSse2;
// Leaf 0x80000001, EDX.
constexpr unsigned kLongMode = 1u << 29;

constexpr char kNotice[] =
    "\nProcessor identification failed: the processor-support library is incompatible "
    "with this processor or internally inconsistent.\n\n";

}  // namespace

ProcessorIdentity identifyProcessor() noexcept {
  ProcessorIdentity identity;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  identity.highestBasicLeaf = __get_cpuid_max(0, nullptr);
  // __get_cpuid returns 0 when the leaf lies above the highest one reported, and the field then
  // keeps its initial 0, which the consistency check refuses.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) identity.basicFeatures = edx;
  identity.highestExtendedLeaf = __get_cpuid_max(kExtendedBase, nullptr);
  if (__get_cpuid(kExtendedFeaturesLeaf, &eax, &ebx, &ecx, &edx) != 0)
    identity.extendedFeatures = edx;
  return identity;
}

bool isConsistentIdentity(const ProcessorIdentity& identity) noexcept {
  if (identity.highestBasicLeaf < 1) return false;
  // A highest leaf of 0 (no extended range) or of 0x80000000 (the range holds nothing but its own
  // base) fails here.
  if (identity.highestExtendedLeaf < kExtendedFeaturesLeaf) return false;
  if ((identity.basicFeatures & kBaselineBasic) != kBaselineBasic) return false;
  return (identity.extendedFeatures & kLongMode) != 0;
}

void checkProcessor() {
  if (isConsistentIdentity(identifyProcessor())) return;
  // The size less one leaves out the terminating null. startRun has filled missing standard
  // descriptors before this, so descriptor 2 cannot belong to a file the run opened.
  writeAll(STDERR_FILENO, kNotice, sizeof kNotice - 1);
  std::exit(1);
}
