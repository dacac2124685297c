// Sorting vectorcall arguments into parameters. Keyword names are compared
// as text: they are nearly always interned strings, but need not be.
#include "Arguments.hpp"

namespace sm_python {
namespace {

// The position of `name` among the parameters, or count if it names none.
std::size_t parameterNamed(const Parameters& parameters, PyObject* name) {
  for (std::size_t i = 0; i < parameters.count; i++)
    if (PyUnicode_CompareWithASCIIString(name, parameters.names[i]) == 0) return i;
  return parameters.count;
}

// Returns false, with the error set, so that the caller can hand the result straight on as its own
// failure.
bool tooManyPositional(const Parameters& parameters, Py_ssize_t nargs) {
  PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd were given",
               parameters.function, parameters.positional, parameters.positional == 1 ? "" : "s",
               nargs);
  return false;
}

// Keyword k of kwnames belongs to values_given[k]. The positional values must already be in
// `values` and every other slot must be null, since a filled slot is how a repeated argument is
// noticed.
bool readKeywords(const Parameters& parameters, PyObject* const* values_given,
                  PyObject* kwnames, PyObject** values) {
  const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; k++) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    const std::size_t i = parameterNamed(parameters, name);
    if (i == parameters.count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                   parameters.function, name);
      return false;
    }
    // For a first parameter a, the call f(1, a=2) ends here: slot 0 already holds the 1.
    if (values[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                   parameters.function, parameters.names[i]);
      return false;
    }
    values[i] = values_given[k];
  }
  return true;
}

}  // namespace

bool sortArguments(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, PyObject** values) {
  // The raw nargs may carry the vectorcall offset flag in its top bit. Without this masking, the
  // comparison and the pointer arithmetic below would use a huge or negative count.
  const Py_ssize_t given = PyVectorcall_NARGS(nargs);
  if (static_cast<std::size_t>(given) > parameters.positional)
    return tooManyPositional(parameters, given);
  // Writes every slot, so the caller's array may come in uninitialised; null marks a parameter not
  // given so far.
  for (std::size_t i = 0; i < parameters.count; i++)
    values[i] = i < static_cast<std::size_t>(given) ? args[i] : nullptr;
  // A call without keywords may pass a null kwnames. Otherwise the keyword values start right
  // after the positional ones, at args + given.
  if (kwnames != nullptr && !readKeywords(parameters, args + given, kwnames, values)) return false;
  // Runs after the keywords, because a required parameter may come from either source. With two
  // required parameters and only the first given, slot 1 is null and the message says pos 2. Slots
  // from `positional` on may stay null.
  for (std::size_t i = 0; i < parameters.positional; i++) {
    if (values[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)",
                   parameters.function, parameters.names[i], i + 1);
      return false;
    }
  }
  return true;
}

}  // namespace sm_python
