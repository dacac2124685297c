// The argument checks of the checked entries: every size, array and column
// number tested in the order of the call, before any array is read.
#include "CheckedArguments.hpp"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint64_t kMax32 = UINT32_MAX;
// The stages index up to 64 values per update (kColumnsTogether of them, for
// instance) in 32 bits.
constexpr std::uint64_t kMaxUpdates = std::uint64_t{1} << 26;

// Whether an array of `columns` columns LD values apart, the last one Dim
// values long, has a byte extent that a ptrdiff_t can hold. (For the
// updates, the limit on their number already keeps it so where ptrdiff_t
// has 64 bits.)
bool extentFits(std::uint64_t columns, std::uint64_t ld, std::uint64_t Dim) {
  if (columns == 0 || Dim == 0) return true;
  const std::uint64_t elements = (columns - 1) * ld + Dim;  // below 2^64 for 32-bit inputs
  return elements <= static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double);
}

// The checks that follow every size, in the order of the call.
SM_Failure checkColumnsAndThreshold(std::uint32_t Dim, std::uint32_t N_updates,
                                    const std::uint32_t* Updates_index, double Threshold) {
  if (Updates_index == nullptr && N_updates > 0) return sm_kernel::invalid(SM_ARGUMENT_UPDATES_INDEX);
  for (std::uint32_t k = 0; k < N_updates; k++)
    if (Updates_index[k] < 1 || Updates_index[k] > Dim)
      return sm_kernel::invalid(SM_ARGUMENT_UPDATES_INDEX, k + 1);
  if (!(Threshold >= 0.0)) return sm_kernel::invalid(SM_ARGUMENT_THRESHOLD);  // NaN as well
  return sm_kernel::invalid(SM_ARGUMENT_NONE);
}

}  // namespace

namespace sm_kernel {

SM_Failure invalid(std::int32_t argument, std::uint32_t update) {
  return {argument, update, 0.0};
}

SM_Failure checkArguments(const double* Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                          std::uint32_t N_updates, const double* Updates,
                          std::uint32_t Updates_ld, const std::uint32_t* Updates_index,
                          double Threshold) {
  const std::uint64_t n = Dim, m = N_updates;
  if (Slater_inv == nullptr && n > 0) return invalid(SM_ARGUMENT_SLATER_INV);
  if (Slater_inv_ld < n || !extentFits(n, Slater_inv_ld, n))
    return invalid(SM_ARGUMENT_SLATER_INV_LD);
  if (n * n > kMax32) return invalid(SM_ARGUMENT_DIM);
  if (n * m > kMax32 || m > kMaxUpdates) return invalid(SM_ARGUMENT_N_UPDATES);
  if (Updates == nullptr && n > 0 && m > 0) return invalid(SM_ARGUMENT_UPDATES);
  if (Updates_ld < n || !extentFits(m, Updates_ld, n)) return invalid(SM_ARGUMENT_UPDATES_LD);
  return checkColumnsAndThreshold(Dim, N_updates, Updates_index, Threshold);
}

SM_Failure checkArraysOfAcceptedSizes(const double* Slater_inv, std::uint32_t Dim,
                                      std::uint32_t N_updates, const double* Updates,
                                      const std::uint32_t* Updates_index, double Threshold) {
  if (Slater_inv == nullptr && Dim > 0) return invalid(SM_ARGUMENT_SLATER_INV);
  if (Updates == nullptr && Dim > 0 && N_updates > 0) return invalid(SM_ARGUMENT_UPDATES);
  return checkColumnsAndThreshold(Dim, N_updates, Updates_index, Threshold);
}

}  // namespace sm_kernel

