// The loop a user writes by hand for the small sizes: Sherman-Morrison one
// update after the other in the order given, no pivoting, no checks.
// Compiled on its own for the machine it runs on, fused multiply-add
// allowed (bench/CMakeLists.txt), as such a user would compile it.
#pragma once

#include <cstdint>

namespace bench {

// For k = 0 .. m-1: y = A^-1 u_k, beta = 1 + y[c_k], A^-1 <- A^-1 - y z^T
// with z the row c_k of A^-1 over beta. Column-major, columns n apart;
// y and z hold n values each.
void handWrittenShermanMorrison(double* inverse, std::uint32_t n, std::uint32_t m,
                                const double* updates, const std::uint32_t* columns, double* y,
                                double* z);

}  // namespace bench
