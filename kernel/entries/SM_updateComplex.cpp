// The complex checked entry: SM_updateComplex tests every argument before it
// reads any array, runs the complex update under its threshold, and turns
// each way the update can fail into a status.
#include <cstddef>
#include <cstdint>
#include <new>

#include "ComplexCheckedArguments.hpp"
#include "ComplexUpdate.hpp"

namespace {

constexpr std::uint64_t kMax32 = UINT32_MAX;
constexpr std::uint64_t kMaxUpdates = std::uint64_t{1} << 26;  // as SM_update

// Whether an array of `columns` columns LD values apart, the last one Dim
// values long, has a byte extent that a ptrdiff_t can hold.
bool extentFits(std::uint64_t columns, std::uint64_t ld, std::uint64_t Dim) {
  if (columns == 0 || Dim == 0) return true;
  const std::uint64_t elements = (columns - 1) * ld + Dim;  // below 2^64 for 32-bit inputs
  return elements <= static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(SM_DoubleComplex);
}

}  // namespace

namespace sm_kernel {

SM_ComplexFailure complexInvalid(std::int32_t argument, std::uint32_t update) {
  return {argument, update, {0.0, 0.0}};
}

SM_ComplexFailure checkComplexArguments(const SM_DoubleComplex* Slater_inv,
                                        std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                        std::uint32_t N_updates, const SM_DoubleComplex* Updates,
                                        std::uint32_t Updates_ld,
                                        const std::uint32_t* Updates_index, double Threshold) {
  const std::uint64_t n = Dim, m = N_updates;
  if (Slater_inv == nullptr && n > 0) return complexInvalid(SM_ARGUMENT_SLATER_INV);
  if (Slater_inv_ld < n || !extentFits(n, Slater_inv_ld, n))
    return complexInvalid(SM_ARGUMENT_SLATER_INV_LD);
  if (n * n > kMax32) return complexInvalid(SM_ARGUMENT_DIM);
  if (n * m > kMax32 || m > kMaxUpdates) return complexInvalid(SM_ARGUMENT_N_UPDATES);
  if (Updates == nullptr && n > 0 && m > 0) return complexInvalid(SM_ARGUMENT_UPDATES);
  if (Updates_ld < n || !extentFits(m, Updates_ld, n)) return complexInvalid(SM_ARGUMENT_UPDATES_LD);
  if (Updates_index == nullptr && m > 0) return complexInvalid(SM_ARGUMENT_UPDATES_INDEX);
  for (std::uint32_t k = 0; k < N_updates; k++)
    if (Updates_index[k] < 1 || Updates_index[k] > Dim)
      return complexInvalid(SM_ARGUMENT_UPDATES_INDEX, k + 1);
  if (!(Threshold >= 0.0)) return complexInvalid(SM_ARGUMENT_THRESHOLD);  // NaN as well
  return complexInvalid(SM_ARGUMENT_NONE);
}

// The kernel's view of the caller's arrays: std::complex<double> is an array
// of two doubles, real part first, by the standard's own rule.
ComplexCall complexCallOf(SM_DoubleComplex* Slater_inv, std::uint32_t Slater_inv_ld,
                          std::uint32_t Dim, std::uint32_t N_updates,
                          const SM_DoubleComplex* Updates, std::uint32_t Updates_ld,
                          const std::uint32_t* Updates_index) {
  return {reinterpret_cast<double*>(Slater_inv), Slater_inv_ld, Dim, N_updates,
          reinterpret_cast<const double*>(Updates), Updates_ld, Updates_index};
}

}  // namespace sm_kernel

extern "C" {

SM_Status SM_updateComplex(SM_DoubleComplex* Slater_inv, std::uint32_t Slater_inv_ld,
                           std::uint32_t Dim, std::uint32_t N_updates,
                           const SM_DoubleComplex* Updates, std::uint32_t Updates_ld,
                           const std::uint32_t* Updates_index, double Threshold,
                           SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure) {
  SM_ComplexFailure failure = sm_kernel::checkComplexArguments(
      Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index, Threshold);
  SM_Status status = SM_INVALID_ARGUMENT;
  if (failure.argument == SM_ARGUMENT_NONE) {
    const sm_kernel::ComplexCall call = sm_kernel::complexCallOf(
        Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld, Updates_index);
    SM_ComplexDeterminantRatio ratio;
    try {
      const sm_kernel::ComplexBreakdown breakdown =
          sm_kernel::updateComplexInverse(call, Threshold, Ratio ? &ratio : nullptr);
      status = breakdown.update == 0 ? SM_SUCCESS : SM_BREAKDOWN;
      failure.update = breakdown.update;
      failure.denominator = {breakdown.denominator.re, breakdown.denominator.im};
    } catch (const std::bad_alloc&) {  // the only exception the update can throw
      status = SM_OUT_OF_MEMORY;
    }
    if (status == SM_SUCCESS && Ratio) *Ratio = ratio;
  }
  if (Failure) *Failure = failure;
  return status;
}
}
