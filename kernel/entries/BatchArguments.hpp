// What every batched entry checks of its own arguments, and the status it
// returns after its problems ran.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sherman_morrison.h"

namespace sm_kernel {

// Problems and Outcomes present while there are problems, a thread count
// that is not negative, and a count that the arrays can be indexed by.
inline bool isValidBatch(const void* Problems, const void* Outcomes, std::size_t N_problems,
                         std::int32_t N_threads) {
  if (N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) return false;
  return N_threads >= 0 && N_problems <= static_cast<std::size_t>(PTRDIFF_MAX);
}

// SM_SUCCESS, or the status of the first problem, in the order of the
// array, that did not succeed.
template <class Outcome>
SM_Status firstFailure(const Outcome* Outcomes, std::size_t N_problems) {
  for (std::size_t i = 0; i < N_problems; ++i)
    if (Outcomes[i].status != SM_SUCCESS) return Outcomes[i].status;
  return SM_SUCCESS;
}

}  // namespace sm_kernel
