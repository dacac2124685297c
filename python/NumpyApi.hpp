// numpy's C API, shared by every file of the module: its table of entries is
// filled once, by importNumpy() when the module loads (Module.cpp), and the
// other files only read it.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL sm_python_numpy_api
#ifndef SM_PYTHON_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <Python.h>
#include <numpy/arrayobject.h>
