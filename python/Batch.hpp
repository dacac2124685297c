// Running the kernel on checked problems, one or many, without the GIL: the
// functions here touch no Python object.
#pragma once

#include <sherman_morrison_complex.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Problem.hpp"

namespace sm_python {

// What the kernel returned for one problem: its status, what went wrong and
// its determinant ratio; for a complex problem, in the complex records.
struct Outcome {
  SM_Status status = SM_SUCCESS;
  SM_Failure failure{};
  SM_DeterminantRatio ratio{};
  SM_ComplexFailure complexFailure{};
  SM_ComplexDeterminantRatio complexRatio{};
};

Outcome runProblem(const Problem& problem);

// Runs the `count` problems through the kernel's batched entries on
// `threads` of the library's threads (0: OpenMP's default), each problem
// on one thread, and returns their outcomes in the problems' order: the
// real problems through SM_updateBatch, then the complex ones through
// SM_updateComplexBatch.
std::vector<Outcome> runBatch(const Problem* problems, std::size_t count, std::int32_t threads);

}  // namespace sm_python
