// The plain build of the complex loops: no intrinsics, only the compiler's
// portable vectors, for every processor; and the choice of a build, which
// follows the real loops' (VectorBuilds.hpp).
#include <cstring>

#include "ComplexStepsLoops.hpp"
#include "VectorBuilds.hpp"

namespace sm_kernel {
namespace {

// Two doubles a lane pair in the compiler's portable vector type, which it
// lowers to whatever the processor has (scalar operations where nothing
// else): the complex loops keep a value's real and imaginary parts side by
// side in one register, so a register holds at least two doubles.
struct PlainLanes {
  using V = double __attribute__((vector_size(16)));
  static constexpr std::uint32_t kWidth = 2, kRowVectors = 1, kColumns = 4;
  static V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
  // A register holds one complex value: never part filled.
  static V loadPart(const double* p, std::uint32_t) { return load(p); }
  static void storePart(double* p, V v, std::uint32_t) { store(p, v); }
  static V broadcast(double a) { return V{a, a}; }
  static V zero() { return V{0.0, 0.0}; }
  static V pairs(double a, double b) { return V{a, b}; }
  // p holds two complex values, interleaved.
  static void split(const double* p, V& re, V& im) {
    re = V{p[0], p[2]};
    im = V{p[1], p[3]};
  }
  static void join(double* p, V re, V im) {
    p[0] = re[0];
    p[1] = im[0];
    p[2] = re[1];
    p[3] = im[1];
  }
  static V swapPairs(V v) { return V{v[1], v[0]}; }
  static V realTwice(V v) { return V{v[0], v[0]}; }
  static V imagTwice(V v) { return V{v[1], v[1]}; }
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
