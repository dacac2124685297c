// The checked entry in a workspace of the caller's: SM_updateWorkspaceSize
// says how large it must be, SM_updateInWorkspace runs SM_update's checks
// and update in it, and requests no storage.
#include <cstddef>
#include <cstdint>

#include "CheckedArguments.hpp"
#include "CheckedUpdate.hpp"
#include "ScratchBlock.hpp"
#include "sherman_morrison.h"

namespace {

// Whether SM_update accepts these sizes. The checks run in the order of the
// call, and every size comes before Updates_index: with stand-ins for the
// arrays and no column numbers, a failure on Updates_index (or none) means
// that every size passed.
bool sizesAccepted(std::uint32_t Slater_inv_ld, std::uint32_t Dim, std::uint32_t N_updates,
                   std::uint32_t Updates_ld) {
  const double standIn = 0.0;
  const std::int32_t argument = sm_kernel::checkArguments(&standIn, Slater_inv_ld, Dim, N_updates,
                                                          &standIn, Updates_ld, nullptr, 0.0)
                                    .argument;
  return argument == SM_ARGUMENT_NONE || argument == SM_ARGUMENT_UPDATES_INDEX;
}

SM_Failure checkWorkspace(const void* Workspace, std::size_t Workspace_bytes, std::uint32_t Dim,
                          std::uint32_t N_updates) {
  if (Workspace == nullptr) return sm_kernel::invalid(SM_ARGUMENT_WORKSPACE);
  if (Workspace_bytes < sm_kernel::scratchBytes(Dim, N_updates))
    return sm_kernel::invalid(SM_ARGUMENT_WORKSPACE_BYTES);
  return sm_kernel::invalid(SM_ARGUMENT_NONE);
}

}  // namespace

extern "C" {

std::size_t SM_updateWorkspaceSize(std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                   std::uint32_t N_updates, std::uint32_t Updates_ld) {
  if (!sizesAccepted(Slater_inv_ld, Dim, N_updates, Updates_ld)) return 0;
  return sm_kernel::scratchBytes(Dim, N_updates);
}

SM_Status SM_updateInWorkspace(double* Slater_inv, std::uint32_t Slater_inv_ld,
                               std::uint32_t Dim, std::uint32_t N_updates,
                               const double* Updates, std::uint32_t Updates_ld,
                               const std::uint32_t* Updates_index, double Threshold,
                               SM_DeterminantRatio* Ratio, SM_Failure* Failure, void* Workspace,
                               std::size_t Workspace_bytes) {
  SM_Failure failure = sm_kernel::checkArguments(Slater_inv, Slater_inv_ld, Dim, N_updates,
                                                 Updates, Updates_ld, Updates_index, Threshold);
  if (failure.argument == SM_ARGUMENT_NONE)
    failure = checkWorkspace(Workspace, Workspace_bytes, Dim, N_updates);
  if (failure.argument != SM_ARGUMENT_NONE) {
    if (Failure) *Failure = failure;
    return SM_INVALID_ARGUMENT;
  }
  return sm_kernel::updateCheckedInWorkspace(
      {Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index}, Threshold,
      Ratio, Failure, Workspace);
}
}
