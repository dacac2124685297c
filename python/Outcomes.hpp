// The Python side of the kernel's outcomes: the determinant ratio as a named
// tuple, a break-down as the module's own exception, and the other statuses
// as the built-in exceptions numpy users expect.
#pragma once

#include <pybind11/pybind11.h>

#include "Batch.hpp"
#include "Problem.hpp"

namespace sm_python {

namespace py = pybind11;

// Adds DeterminantRatio, ComplexDeterminantRatio and BreakdownError to the
// module.
void defineOutcomeTypes(py::module_& module);

// The DeterminantRatio (ComplexDeterminantRatio for a complex problem) of a
// successful update.
py::object ratioObject(const Problem& problem, const Outcome& outcome);

// The exception instance for an outcome other than success: BreakdownError,
// MemoryError, ValueError or RuntimeError. `context` begins its message.
py::object failureObject(const Problem& problem, const Outcome& outcome,
                         const std::string& context);

// Raises `exception`, an exception instance, in the calling Python code.
[[noreturn]] void raiseObject(const py::object& exception);

}  // namespace sm_python
