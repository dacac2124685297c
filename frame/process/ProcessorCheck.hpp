// Start-up check of the processor's identification. The build uses nothing
// beyond the x86-64 baseline, so no processor that runs it is refused; only an
// identification that fails or contradicts itself stops the run.
#pragma once

// What CPUID reports that the check looks at.
struct ProcessorIdentity {
  unsigned highestBasicLeaf = 0;     // leaf 0, EAX
  unsigned highestExtendedLeaf = 0;  // leaf 0x80000000, EAX
  unsigned basicFeatures = 0;        // leaf 1, EDX
  unsigned extendedFeatures = 0;     // leaf 0x80000001, EDX
};

// Reads the identity with CPUID; leaves that are not reported read as 0.
ProcessorIdentity identifyProcessor() noexcept;

// True when the identity is that of a processor able to run this code: the
// leaves exist and the baseline features (long mode, x87, CMPXCHG8B, CMOV,
// FXSAVE, SSE, SSE2) are all reported. Code running in 64-bit mode can only
// see anything else from a broken identification.
bool isConsistentIdentity(const ProcessorIdentity& identity) noexcept;

// Ends the process with status 1, after a notice framed by empty lines on
// standard error, when the identity is not consistent. Leaves the
// floating-point control (flush-to-zero, denormals-are-zero) untouched.
void checkProcessor();
