// The complex determinant ratio alone: SM_updateComplexRatio checks
// SM_updateComplex's arguments as SM_updateComplex does and returns the
// status, failure and ratio that SM_updateComplex would return for the same
// call, the inverse only read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "ComplexCheckedArguments.hpp"
#include "ComplexRatioOnly.hpp"

namespace {

// Up to this many updates the scratch (m * m complex components) stays on
// the stack, so that a walker's one-column proposals request no storage.
constexpr std::uint32_t kUpdatesOnStack = 8;

}  // namespace

extern "C" {

SM_Status SM_updateComplexRatio(const SM_DoubleComplex* Slater_inv, std::uint32_t Slater_inv_ld,
                                std::uint32_t Dim, std::uint32_t N_updates,
                                const SM_DoubleComplex* Updates, std::uint32_t Updates_ld,
                                const std::uint32_t* Updates_index, double Threshold,
                                SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure) {
  SM_ComplexFailure failure = sm_kernel::checkComplexArguments(
      Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index, Threshold);
  SM_Status status = SM_INVALID_ARGUMENT;
  if (failure.argument == SM_ARGUMENT_NONE) {
    double onStack[2 * kUpdatesOnStack * kUpdatesOnStack + kUpdatesOnStack / 2 + 1];
    std::unique_ptr<double[]> onHeap;
    double* scratch = onStack;
    if (N_updates > kUpdatesOnStack) {
      onHeap.reset(new (std::nothrow) double[sm_kernel::complexRatioScratchValues(N_updates)]);
      scratch = onHeap.get();
    }
    if (scratch == nullptr) {
      status = SM_OUT_OF_MEMORY;
    } else {
      // std::complex<double> is an array of two doubles, real part first.
      const sm_kernel::ComplexRatioCall call{reinterpret_cast<const double*>(Slater_inv),
                                             Slater_inv_ld,
                                             Dim,
                                             N_updates,
                                             reinterpret_cast<const double*>(Updates),
                                             Updates_ld,
                                             Updates_index};
      SM_ComplexDeterminantRatio ratio;
      const sm_kernel::ComplexBreakdown breakdown =
          sm_kernel::complexRatioOnly(call, Threshold, Ratio ? &ratio : nullptr, scratch);
      status = breakdown.update == 0 ? SM_SUCCESS : SM_BREAKDOWN;
      failure.update = breakdown.update;
      failure.denominator = {breakdown.denominator.re, breakdown.denominator.im};
      if (status == SM_SUCCESS && Ratio) *Ratio = ratio;
    }
  }
  if (Failure) *Failure = failure;
  return status;
}
}
