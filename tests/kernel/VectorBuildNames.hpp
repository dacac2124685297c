// The vector builds by name where GoogleTest prints a test's parameter.
#pragma once

#include <ostream>

#include "VectorBuilds.hpp"

namespace sm_kernel {

inline void PrintTo(const VectorBuild& build, std::ostream* os) { *os << build.name; }

}  // namespace sm_kernel
