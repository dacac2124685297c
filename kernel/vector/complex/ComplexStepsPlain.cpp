// The plain build of the complex loops: one double a lane, the language's
// own arithmetic, for every processor; and the choice of a build, which
// follows the real loops' (VectorBuilds.hpp).
#include <cstring>

#include "ComplexStepsLoops.hpp"
#include "VectorBuilds.hpp"

namespace sm_kernel {
namespace {

struct PlainLanes {
  using V = double;
  static constexpr std::uint32_t kWidth = 1, kRowVectors = 4, kColumns = 4;
  static V load(const double* p) { return *p; }
  static void store(double* p, V v) { *p = v; }
  static V broadcast(double a) { return a; }
  static V zero() { return 0.0; }
  // p holds one complex value, its real part first.
  static void split(const double* p, V& re, V& im) {
    re = p[0];
    im = p[1];
  }
  static void join(double* p, V re, V im) {
    p[0] = re;
    p[1] = im;
  }
};

}  // namespace

const ComplexSteps kComplexPlainSteps = complex_loops::stepsFor<PlainLanes>();

const ComplexSteps* complexStepsNamed(const char* build) {
  if (std::strcmp(build, "plain") == 0) return &kComplexPlainSteps;
#if SM_VECTOR_X86_64
  if (std::strcmp(build, "baseline") == 0) return &kComplexBaselineSteps;
  if (std::strcmp(build, "avx") == 0) return &kComplexAvxSteps;
  if (std::strcmp(build, "avx512") == 0) return &kComplexAvx512Steps;
#endif
  return nullptr;
}

const ComplexSteps& chooseComplexSteps() {
  static const ComplexSteps& chosen = *complexStepsNamed(chosenVectorBuild().name);
  return chosen;
}

}  // namespace sm_kernel
