// The plain build of the vector loops: one double a lane and no intrinsics,
// only the language's own arithmetic. It is the build of every processor
// that has no build of its own, and the reference that the tests hold every
// other build to, loop by loop.
#include "VectorBuildTables.hpp"
#include "VectorStepsLoops.hpp"

namespace sm_kernel {
namespace {

// A mask is a double whose bits are all ones (true) or all zeros (false), as
// a lane of a vector comparison is.
struct PlainLanes {
  using V = double;
  static constexpr std::uint32_t kWidth = 1;
  static V load(const double* p) { return *p; }
  static void store(double* p, V v) { *p = v; }
  static V broadcast(double a) { return a; }
  static V zero() { return 0.0; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static V div(V a, V b) { return a / b; }
  // a where a > b, else b, as a vector maximum takes it.
  static V max(V a, V b) { return a > b ? a : b; }
  static V bitAnd(V a, V b) {
    return __builtin_bit_cast(double, __builtin_bit_cast(std::uint64_t, a) &
                                          __builtin_bit_cast(std::uint64_t, b));
  }
  static V allOnes() { return __builtin_bit_cast(double, ~std::uint64_t{0}); }
  static V maskOf(bool set) { return set ? allOnes() : 0.0; }
  // All ones where |v| <= limit, which a NaN never is.
  static V withinMask(V v, V limit) { return maskOf(magnitude(v) <= limit); }
  static V equalMask(V a, V b) { return maskOf(a == b); }
  static bool allSet(V mask) { return __builtin_bit_cast(std::uint64_t, mask) == ~std::uint64_t{0}; }
  static V magnitude(V v) { return __builtin_fabs(v); }
  static double sumOf(V v) { return v; }
  static V rowNumbers() { return 0.0; }
  static double largestOf(V v) { return v; }
};

}  // namespace

const VectorSteps kPlainSteps = loops::stepsFor<PlainLanes>();

}  // namespace sm_kernel
