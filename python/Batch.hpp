// Running the kernel on checked problems, one or many, without the GIL: the
// functions here touch no Python object.
#pragma once

#include <sherman_morrison.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Problem.hpp"

namespace sm_python {

// What the kernel returned for one problem: its status, what went wrong and
// its determinant ratio.
using Outcome = SM_Outcome;

Outcome runProblem(const Problem& problem);

// Runs the `count` problems through the kernel's batched entry on `threads`
// OpenMP threads (0: the OpenMP default), each problem on one thread, and
// returns their outcomes in the problems' order.
std::vector<Outcome> runBatch(const Problem* problems, std::size_t count, std::int32_t threads);

}  // namespace sm_python
