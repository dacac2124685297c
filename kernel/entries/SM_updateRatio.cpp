// The determinant ratio alone: SM_updateRatio checks SM_update's arguments
// as SM_update does and returns the status, failure and ratio that
// SM_update would return for the same call, the inverse only read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "CheckedArguments.hpp"
#include "RatioOnly.hpp"
#include "sherman_morrison.h"

namespace {

// Up to this many updates the scratch (m * m components) stays on the
// stack, so that a walker's one-column proposals request no storage.
constexpr std::uint32_t kUpdatesOnStack = 8;

}  // namespace

extern "C" {

SM_Status SM_updateRatio(const double* Slater_inv, std::uint32_t Slater_inv_ld,
                         std::uint32_t Dim, std::uint32_t N_updates, const double* Updates,
                         std::uint32_t Updates_ld, const std::uint32_t* Updates_index,
                         double Threshold, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  SM_Failure failure = sm_kernel::checkArguments(Slater_inv, Slater_inv_ld, Dim, N_updates,
                                                 Updates, Updates_ld, Updates_index, Threshold);
  SM_Status status = SM_INVALID_ARGUMENT;
  if (failure.argument == SM_ARGUMENT_NONE) {
    double onStack[kUpdatesOnStack * kUpdatesOnStack + kUpdatesOnStack / 2 + 1];
    std::unique_ptr<double[]> onHeap;
    double* scratch = onStack;
    if (N_updates > kUpdatesOnStack) {
      onHeap.reset(new (std::nothrow) double[sm_kernel::ratioScratchValues(N_updates)]);
      scratch = onHeap.get();
    }
    if (scratch == nullptr) {
      status = SM_OUT_OF_MEMORY;
    } else {
      const sm_kernel::RatioCall call{Slater_inv, Slater_inv_ld, Dim, N_updates,
                                      Updates,    Updates_ld,    Updates_index};
      SM_DeterminantRatio ratio;
      const sm_kernel::Breakdown breakdown =
          sm_kernel::ratioOnly(call, Threshold, Ratio ? &ratio : nullptr, scratch);
      status = breakdown.update == 0 ? SM_SUCCESS : SM_BREAKDOWN;
      failure.update = breakdown.update;
      failure.denominator = breakdown.denominator;
      if (status == SM_SUCCESS && Ratio) *Ratio = ratio;
    }
  }
  if (Failure) *Failure = failure;
  return status;
}
}
