// What the x86-64 processor and the operating system offer the vector
// builds. Built on x86-64 only: the other processors have the plain build
// alone.
#pragma once

namespace sm_kernel {

// Returns whether the processor has AVX and the operating system saves its
// registers.
bool haveAvx();

// Returns whether the processor has AVX-512F and the operating system saves
// its registers.
bool haveAvx512();

}  // namespace sm_kernel
