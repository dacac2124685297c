// The argument checks of the complex checked entries, defined in
// SM_updateComplex.cpp: SM_update's checks, in the same order, with byte
// extents of 16 bytes a value.
#pragma once

#include <cstdint>

#include "ComplexUpdate.hpp"
#include "sherman_morrison_complex.h"

namespace sm_kernel {

// A failure about `argument` (an SM_ARGUMENT_ code), at `update` for the
// column numbers.
SM_ComplexFailure complexInvalid(std::int32_t argument, std::uint32_t update = 0);

// The first argument out of its range, in the order of the call, or a
// failure whose argument is SM_ARGUMENT_NONE.
SM_ComplexFailure checkComplexArguments(const SM_DoubleComplex* Slater_inv,
                                        std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                        std::uint32_t N_updates, const SM_DoubleComplex* Updates,
                                        std::uint32_t Updates_ld,
                                        const std::uint32_t* Updates_index, double Threshold);

// The update's view of the caller's arrays, interleaved doubles.
ComplexCall complexCallOf(SM_DoubleComplex* Slater_inv, std::uint32_t Slater_inv_ld,
                          std::uint32_t Dim, std::uint32_t N_updates,
                          const SM_DoubleComplex* Updates, std::uint32_t Updates_ld,
                          const std::uint32_t* Updates_index);

}  // namespace sm_kernel
