// Running the kernel on checked problems, one or many, without the GIL: the
// functions here touch no Python object.
#pragma once

#include <sherman_morrison.h>

#include <cstdint>
#include <vector>

#include "Problem.hpp"

namespace sm_python {

// What the kernel returned for one problem.
struct Outcome {
  SM_Status status = SM_SUCCESS;
  SM_DeterminantRatio ratio{};
  SM_Failure failure{};
};

Outcome runProblem(const Problem& problem);

// Runs every problem on up to `threads` threads (0: one per processor), each
// problem on one thread, and returns their outcomes in the problems' order.
std::vector<Outcome> runBatch(const std::vector<Problem>& problems, unsigned threads);

}  // namespace sm_python
