// The route counts of a test build of the kernel (see RouteTally.hpp).
#include "RouteTally.hpp"

namespace sm_kernel {

std::uint64_t routeCounts[static_cast<int>(Route::kCount)] = {};

}  // namespace sm_kernel
