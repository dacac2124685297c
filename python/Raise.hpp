// Raising Python exceptions from the module's C++ code: each helper sets the
// Python error and throws, so that the call's outer frame returns null.
#pragma once

#include <Python.h>

#include <string>

namespace sm_python {

// Raises `type` with the message context + what.
[[noreturn]] void raise(PyObject* type, const std::string& context, const std::string& what);

// Raises the exception instance `exception`.
[[noreturn]] void raiseObject(PyObject* exception);

// Throws for the Python error already set (by numpy, say). A TypeError or
// ValueError is raised again with `prefix` before its message, the original
// as its cause, so that it names the argument and the problem.
[[noreturn]] void raiseSetError(const std::string& prefix);

// repr(object) as text.
std::string reprText(PyObject* object);

}  // namespace sm_python
