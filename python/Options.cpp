/*
 * Converts the two optional keyword values to the numbers the kernel takes. The readers share no
 * state: each maps a null pointer to its default, and otherwise converts, checks the range and
 * throws a Python error that quotes the value or its type. Their context is empty, as an option
 * belongs to no single problem.
 */
#include "Options.hpp"

#include <limits>
#include <string>

#include <pybind11/pybind11.h>

#include "Raise.hpp"

namespace sm_python {

double readThreshold(PyObject* object) {
  if (object == nullptr) return 0.0;
  const double threshold = PyFloat_AsDouble(object);
  // -1.0 is also an ordinary result, so only PyErr_Occurred() reveals a failed conversion; a real
  // -1.0 goes on to the range check.
  if (threshold == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    raise(PyExc_TypeError, "",
          std::string("threshold must be a real number, not ") + Py_TYPE(object)->tp_name);
  }
  if (!(threshold >= 0.0))  // also NaN
    raise(PyExc_ValueError, "",
          "threshold is " + reprText(object) +
              "; pass 0 or more (a denominator d with |d| < threshold breaks down; 0 breaks "
              "down on d == 0 only)");
  return threshold;
}

std::int32_t readThreads(PyObject* object) {
  if (object == nullptr) return 0;
  if (PyBool_Check(object) || !PyIndex_Check(object))
    raise(PyExc_TypeError, "",
          std::string("threads must be an integer, not ") + Py_TYPE(object)->tp_name);
  PyObject* index = PyNumber_Index(object);
  if (index == nullptr) throw pybind11::error_already_set();
  int overflow = 0;
  const long long threads = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0 || threads < 0 || threads > std::numeric_limits<std::int32_t>::max())
    raise(PyExc_ValueError, "",
          "threads is " + reprText(object) +
              "; pass 0 (the OpenMP default) or a positive number below 2^31");
  return static_cast<std::int32_t>(threads);
}

}  // namespace sm_python
