// The complex checked entry in a workspace of the caller's:
// SM_updateComplexWorkspaceSize says how large it must be,
// SM_updateComplexInWorkspace runs SM_updateComplex's checks and update in
// it, and requests no storage.
#include <cstddef>
#include <cstdint>

#include "ComplexCheckedArguments.hpp"
#include "ComplexUpdate.hpp"

namespace {

// Whether SM_updateComplex accepts these sizes. Every size is checked
// before Updates_index: with stand-ins for the arrays and no column
// numbers, a failure on Updates_index (or none) means every size passed.
bool sizesAccepted(std::uint32_t Slater_inv_ld, std::uint32_t Dim, std::uint32_t N_updates,
                   std::uint32_t Updates_ld) {
  const SM_DoubleComplex standIn{};
  const std::int32_t argument =
      sm_kernel::checkComplexArguments(&standIn, Slater_inv_ld, Dim, N_updates, &standIn,
                                       Updates_ld, nullptr, 0.0)
          .argument;
  return argument == SM_ARGUMENT_NONE || argument == SM_ARGUMENT_UPDATES_INDEX;
}

SM_ComplexFailure checkWorkspace(const void* Workspace, std::size_t Workspace_bytes,
                                 std::uint32_t Dim, std::uint32_t N_updates) {
  if (Workspace == nullptr) return sm_kernel::complexInvalid(SM_ARGUMENT_WORKSPACE);
  if (Workspace_bytes < sm_kernel::complexScratchBytes(Dim, N_updates))
    return sm_kernel::complexInvalid(SM_ARGUMENT_WORKSPACE_BYTES);
  return sm_kernel::complexInvalid(SM_ARGUMENT_NONE);
}

}  // namespace

extern "C" {

std::size_t SM_updateComplexWorkspaceSize(std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                          std::uint32_t N_updates, std::uint32_t Updates_ld) {
  if (!sizesAccepted(Slater_inv_ld, Dim, N_updates, Updates_ld)) return 0;
  return sm_kernel::complexScratchBytes(Dim, N_updates);
}

SM_Status SM_updateComplexInWorkspace(SM_DoubleComplex* Slater_inv, std::uint32_t Slater_inv_ld,
                                      std::uint32_t Dim, std::uint32_t N_updates,
                                      const SM_DoubleComplex* Updates, std::uint32_t Updates_ld,
                                      const std::uint32_t* Updates_index, double Threshold,
                                      SM_ComplexDeterminantRatio* Ratio,
                                      SM_ComplexFailure* Failure, void* Workspace,
                                      std::size_t Workspace_bytes) {
  SM_ComplexFailure failure = sm_kernel::checkComplexArguments(
      Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index, Threshold);
  if (failure.argument == SM_ARGUMENT_NONE)
    failure = checkWorkspace(Workspace, Workspace_bytes, Dim, N_updates);
  if (failure.argument != SM_ARGUMENT_NONE) {
    if (Failure) *Failure = failure;
    return SM_INVALID_ARGUMENT;
  }
  const sm_kernel::ComplexCall call = sm_kernel::complexCallOf(
      Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index);
  SM_ComplexDeterminantRatio ratio;
  const sm_kernel::ComplexBreakdown breakdown =
      sm_kernel::updateComplexInverseIn(call, Threshold, Ratio ? &ratio : nullptr, Workspace);
  failure.update = breakdown.update;
  failure.denominator = {breakdown.denominator.re, breakdown.denominator.im};
  if (Failure) *Failure = failure;
  if (breakdown.update != 0) return SM_BREAKDOWN;
  if (Ratio) *Ratio = ratio;
  return SM_SUCCESS;
}
}
