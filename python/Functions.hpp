// The module's functions, defined as functions of the module itself (not as
// methods of a hidden object), so that help() and inspect show them as
// module functions, and called without a layer of argument conversion.
#pragma once

#include <pybind11/pybind11.h>

namespace sm_python {

// Adds update, update_batch and update_stack to the module.
void defineFunctions(pybind11::module_& module);

}  // namespace sm_python
