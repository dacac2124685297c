// The checked entry: SM_update tests every argument before it reads any
// array, runs the update under its threshold, and turns each way the update
// can fail into a status, so that nothing ends the caller's process.
#include <cstdint>
#include <new>

#include "CheckedArguments.hpp"
#include "UpdateInverse.hpp"
#include "sherman_morrison.h"

extern "C" {

SM_Status SM_update(double* Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                    std::uint32_t N_updates, const double* Updates, std::uint32_t Updates_ld,
                    const std::uint32_t* Updates_index, double Threshold,
                    SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  SM_Failure failure = sm_kernel::checkArguments(Slater_inv, Slater_inv_ld, Dim, N_updates,
                                                 Updates, Updates_ld, Updates_index, Threshold);
  SM_Status status = SM_INVALID_ARGUMENT;
  if (failure.argument == SM_ARGUMENT_NONE) {
    const sm_kernel::UpdateCall call{Slater_inv, Slater_inv_ld, Dim, N_updates,
                                     Updates,    Updates_ld,    Updates_index};
    SM_DeterminantRatio ratio;
    try {
      const sm_kernel::Breakdown breakdown =
          sm_kernel::updateInverse(call, {Threshold, true}, Ratio ? &ratio : nullptr);
      status = breakdown.update == 0 ? SM_SUCCESS : SM_BREAKDOWN;
      failure.update = breakdown.update;
      failure.denominator = breakdown.denominator;
    } catch (const std::bad_alloc&) {  // the only exception the update can throw
      status = SM_OUT_OF_MEMORY;
    }
    if (status == SM_SUCCESS && Ratio) *Ratio = ratio;
  }
  if (Failure) *Failure = failure;
  return status;
}

const char* SM_statusText(SM_Status status) {
  switch (status) {
    case SM_SUCCESS: return "success";
    case SM_BREAKDOWN: return "break-down";
    case SM_INVALID_ARGUMENT: return "invalid argument";
    case SM_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown status";
  }
}
}
