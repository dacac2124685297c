// The keyword options shared by the module's calls: the break-down threshold
// and the number of threads.
#pragma once

#include <Python.h>

#include <cstdint>

namespace sm_python {

// `threshold`, 0.0 when not passed (null). Raises TypeError for what is not
// a real number, ValueError for a negative one or NaN.
double readThreshold(PyObject* object);

// `threads`, 0 (the OpenMP default) when not passed. Raises TypeError for
// what is not an integer, ValueError outside 0 .. 2^31 - 1.
std::int32_t readThreads(PyObject* object);

}  // namespace sm_python
