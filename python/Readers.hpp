// The readers of one problem's arguments, each filling its part of the
// problem or raising with a message that begins with `context`.
#pragma once

#include <Python.h>

#include <string>

#include "Problem.hpp"

namespace sm_python {

// The inverse as it is: it is written in place, so it is never converted.
void readInverse(PyObject* object, const std::string& context, Problem& problem);

// The updates, converted to column-major float64 if they need it (they are
// only read). Needs the order of the inverse.
void readUpdates(PyObject* object, const std::string& context, Problem& problem);

// The column numbers, from 0-based Python integers to the kernel's 1-based
// ones. Needs the order and the number of updates.
void readColumns(PyObject* object, const std::string& context, Problem& problem);

}  // namespace sm_python
