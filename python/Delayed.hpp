// The Python class Delayed: delayed updates of one inverse (SM_Delayed of
// the kernel) over numpy arrays.
#pragma once

#include <pybind11/pybind11.h>

namespace sm_python {

// Adds the class Delayed to the module; DeterminantRatio and BreakdownError
// must be defined first.
void defineDelayed(pybind11::module_& module);

}  // namespace sm_python
