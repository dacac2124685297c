// The argument checks of the checked entries (SM_update and
// SM_updateInWorkspace).
#pragma once

#include <cstdint>

#include "sherman_morrison.h"

namespace sm_kernel {

// A failure about `argument` (an SM_ARGUMENT_ code), at `update` for the
// column numbers.
SM_Failure invalid(std::int32_t argument, std::uint32_t update = 0);

// The first argument out of its range, in the order of the call, or a
// failure whose argument is SM_ARGUMENT_NONE.
SM_Failure checkArguments(const double* Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                          std::uint32_t N_updates, const double* Updates,
                          std::uint32_t Updates_ld, const std::uint32_t* Updates_index,
                          double Threshold);

// checkArguments for sizes it is known to accept (those for which
// SM_updateWorkspaceSize is not 0): the arrays, the column numbers and the
// threshold, with the same result.
SM_Failure checkArraysOfAcceptedSizes(const double* Slater_inv, std::uint32_t Dim,
                                      std::uint32_t N_updates, const double* Updates,
                                      const std::uint32_t* Updates_index, double Threshold);

}  // namespace sm_kernel
