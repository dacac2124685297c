// The arguments of a call of the vectorcall convention (positional values,
// then keyword values named by a tuple), sorted into the parameters of one
// function, with the messages Python itself gives for a bad call.
#pragma once

#include <Python.h>

#include <cstddef>

namespace sm_python {

// A function's parameters: the first `positional` of `names` are required
// and may be passed by position or by keyword, the others are keyword-only
// and optional.
struct Parameters {
  const char* function;
  const char* const* names;
  std::size_t count;
  std::size_t positional;
};

// Fills values[0 .. count - 1] with borrowed references, null for an
// optional parameter not passed, and returns true; or sets Python's
// TypeError and returns false.
bool sortArguments(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, PyObject** values);

}  // namespace sm_python
