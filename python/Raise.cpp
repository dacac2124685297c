/*
 * Turns failures into Python exceptions. The raising helpers set the interpreter's error first and
 * throw pybind11::error_already_set second, because that exception takes over the pending error
 * when it is constructed. They all need the GIL.
 */
#include "Raise.hpp"

#include <pybind11/pybind11.h>

namespace sm_python {

void raise(PyObject* type, const std::string& context, const std::string& what) {
  PyErr_SetString(type, (context + what).c_str());
  throw pybind11::error_already_set();
}

void raiseObject(PyObject* exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
  throw pybind11::error_already_set();
}

void raiseSetError(const std::string& prefix) {
  if (prefix.empty() || !(PyErr_ExceptionMatches(PyExc_TypeError) ||
                          PyErr_ExceptionMatches(PyExc_ValueError)))
    throw pybind11::error_already_set();
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  // PyObject_Str and PyException_SetCause below need a real exception instance, which the fetched
  // value may not be yet.
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject* text = PyObject_Str(value);
  if (text != nullptr) {
    PyObject* renamed = PyUnicode_FromFormat("%s%U", prefix.c_str(), text);
    // If a step here fails, its own Python error is pending and the final throw carries that one.
    PyObject* again = renamed == nullptr ? nullptr : PyObject_CallOneArg(type, renamed);
    if (again != nullptr) {
      PyException_SetCause(again, value);  // takes the reference to value
      value = nullptr;
      PyErr_SetObject(type, again);
      Py_DECREF(again);
    }
    Py_XDECREF(renamed);
    Py_DECREF(text);
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  throw pybind11::error_already_set();
}

std::string reprText(PyObject* object) {
  PyObject* text = PyObject_Repr(object);
  if (text == nullptr) throw pybind11::error_already_set();
  const char* utf8 = PyUnicode_AsUTF8(text);
  // The UTF-8 buffer belongs to text, so it is copied before the reference is dropped.
  std::string result = utf8 != nullptr ? utf8 : "?";
  Py_DECREF(text);
  if (utf8 == nullptr) PyErr_Clear();
  return result;
}

}  // namespace sm_python
