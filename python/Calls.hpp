// The module's calls, in the vectorcall convention: positional arguments,
// then keyword values named by `kwnames`. Each returns a new reference, or
// throws with the Python error set; Functions.cpp turns them into module
// functions.
#pragma once

#include <Python.h>

namespace sm_python {

PyObject* callUpdate(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* callUpdateBatch(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* callUpdateStack(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Their docstrings; the first lines give the signatures that
// inspect.signature() and help() read.
extern const char* const kUpdateDoc;
extern const char* const kUpdateBatchDoc;
extern const char* const kUpdateStackDoc;

}  // namespace sm_python
