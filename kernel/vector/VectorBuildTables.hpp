// The loop tables of the vector builds, one a source file, for the files
// that fill them and for the registry (VectorBuilds.cpp), which alone hands
// them out. The x86-64 builds exist only where the kernel is built for
// x86-64 (SM_VECTOR_X86_64, set by the build).
#pragma once

#include "VectorSteps.hpp"

#if SM_VECTOR_X86_64 && !defined(__x86_64__)
#error "the x86-64 vector builds are configured for a compiler that targets another processor"
#endif

namespace sm_kernel {

extern const VectorSteps kPlainSteps;     // VectorStepsPlain.cpp
#if SM_VECTOR_X86_64
extern const VectorSteps kBaselineSteps;  // VectorStepsSse2.cpp
extern const VectorSteps kAvxSteps;       // VectorStepsAvx.cpp
extern const VectorSteps kAvx512Steps;    // VectorStepsAvx512.cpp
#endif

}  // namespace sm_kernel
