/*
 * Runs the update in the caller's workspace and turns its break-down record into a status:
 * Failure, if given, is written either way, while Ratio is filled from a local only on success.
 */
#include "CheckedUpdate.hpp"

namespace sm_kernel {

SM_Status updateCheckedInWorkspace(const UpdateCall& call, double Threshold,
                                   SM_DeterminantRatio* Ratio, SM_Failure* Failure,
                                   void* Workspace) {
  SM_DeterminantRatio ratio;
  const Breakdown breakdown =
      updateInverseIn(call, {Threshold, true}, Ratio ? &ratio : nullptr, Workspace);
  if (Failure) *Failure = {SM_ARGUMENT_NONE, breakdown.update, breakdown.denominator};
  if (breakdown.update != 0) return SM_BREAKDOWN;
  if (Ratio) *Ratio = ratio;
  return SM_SUCCESS;
}

}  // namespace sm_kernel
