/*
 * Walks a list of builds ordered narrow to wide and keeps the last that runs here, unless a
 * runnable one is requested by name.
 */
#include "VectorBuilds.hpp"

#include <cstdlib>
#include <cstring>

#include "VectorBuildTables.hpp"
#if SM_VECTOR_X86_64
#include "ProcessorFeatures.hpp"
#endif

namespace sm_kernel {
namespace {

bool everywhere() { return true; }

constexpr VectorBuild kBuilds[] = {
    {"plain", &kPlainSteps, everywhere},
#if SM_VECTOR_X86_64
    {"baseline", &kBaselineSteps, everywhere},  // SSE2 is part of x86-64
    {"avx", &kAvxSteps, haveAvx},
    {"avx512", &kAvx512Steps, haveAvx512},
#endif
};

}  // namespace

std::span<const VectorBuild> vectorBuilds() { return kBuilds; }

const VectorBuild& chooseVectorBuild(std::span<const VectorBuild> builds, const char* request) {
  // Needs a non-empty list; the first entry is the fallback even if its runsHere() fails.
  const VectorBuild* widest = &builds.front();
  for (const VectorBuild& build : builds) {
    // Precedes the name test, so requesting "avx512" where only AVX runs yields "avx".
    if (!build.runsHere()) continue;
    if (request && std::strcmp(request, build.name) == 0) return build;
    widest = &build;
  }
  return *widest;
}

const VectorBuild& chosenVectorBuild() {
  // Initialised once, even when threads race here.
  static const VectorBuild& chosen = chooseVectorBuild(vectorBuilds(), std::getenv("SM_VECTOR_BUILD"));
  return chosen;
}

const VectorSteps& chooseVectorSteps() { return *chosenVectorBuild().steps; }

}  // namespace sm_kernel
