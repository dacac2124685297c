// The Python side of the kernel's outcomes: the determinant ratio as a named
// tuple, a break-down as the module's own exception, and the other statuses
// as the built-in exceptions numpy users expect.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "Batch.hpp"
#include "Problem.hpp"
#include "Raise.hpp"

namespace sm_python {

namespace py = pybind11;

// Adds DeterminantRatio, ComplexDeterminantRatio, BreakdownError,
// StackOutcome and the status codes SUCCESS, BREAKDOWN and OUT_OF_MEMORY to
// the module.
void defineOutcomeTypes(py::module_& module);

// The DeterminantRatio (ComplexDeterminantRatio for a complex problem) of a
// successful update.
py::object ratioObject(const Problem& problem, const Outcome& outcome);

// The sign of a ratio as numpy.linalg.slogdet gives it: 1.0 or -1.0, NaN for
// a NaN ratio.
double ratioSign(const SM_DeterminantRatio& ratio);

// The exception instance for an outcome other than success: BreakdownError,
// MemoryError, ValueError or RuntimeError. `context` begins its message.
py::object failureObject(const Problem& problem, const Outcome& outcome,
                         const std::string& context);

// A StackOutcome made of `fields`, its arrays in the order of its fields.
py::object stackOutcomeObject(const py::tuple& fields);

// Raises `exception`, an exception instance, in the calling Python code.
[[noreturn]] inline void raiseObject(const py::object& exception) {
  raiseObject(exception.ptr());
}

}  // namespace sm_python
