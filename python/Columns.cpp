// The column numbers of one problem: a sequence of integers, or one integer
// for one update, 0-based as numpy indexes arrays. Booleans are refused: in
// numpy, a sequence of them is a mask, not a list of positions.
#include "ArrayChecks.hpp"
#include "Raise.hpp"
#include "Readers.hpp"

namespace sm_python {
namespace {

const char* const kPassColumns =
    "pass one integer from 0 to n - 1 per update, such as columns=[2, 0]";

// Where a column number stands, for messages: columns[k], or columns itself
// (k < 0) when it is one number.
std::string placeOf(Py_ssize_t k) {
  return k < 0 ? std::string("columns") : "columns[" + std::to_string(k) + "]";
}

std::uint32_t readColumn(PyObject* item, Py_ssize_t k, const std::string& context,
                         std::uint32_t n) {
  if (isBoolean(item))
    raise(PyExc_TypeError, context,
          placeOf(k) + " is " + reprText(item) + ", a boolean; " + kPassColumns +
              " (for a mask, pass np.flatnonzero(mask))");
  PyObject* index = PyNumber_Index(item);
  if (index == nullptr) {
    PyErr_Clear();
    raise(PyExc_TypeError, context,
          placeOf(k) + " is " + reprText(item) + ", not an integer; " + kPassColumns);
  }
  int overflow = 0;
  const long long column = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (!inColumnRange(column, overflow != 0, n))
    raiseColumnOutOfBounds(context, placeOf(k), reprText(item), n);
  return static_cast<std::uint32_t>(column + 1);
}

// One integer (a Python int, a numpy integer or a 0-d array) stands for one
// update's column.
bool isOneNumber(PyObject* object) {
  if (PyArray_Check(object)) return PyArray_NDIM(reinterpret_cast<PyArrayObject*>(object)) == 0;
  return PyIndex_Check(object) && !PySequence_Check(object);
}

// A 1-D array of integers, read without making a Python integer of each.
bool isIntegerVector(PyObject* object) {
  if (!PyArray_Check(object)) return false;
  auto* a = reinterpret_cast<PyArrayObject*>(object);
  return PyArray_NDIM(a) == 1 && PyTypeNum_ISINTEGER(PyArray_TYPE(a));
}

}  // namespace

void readColumns(PyObject* object, const std::string& context, Problem& problem) {
  if (PyArray_Check(object) && isBoolean(object))
    raise(PyExc_TypeError, context,
          std::string("columns is a boolean array, which numpy reads as a mask; ") +
              kPassColumns + " (np.flatnonzero(mask) gives the columns of a mask)");
  if (isIntegerVector(object)) {
    auto* a = reinterpret_cast<PyArrayObject*>(object);
    problem.Updates_index.resize(static_cast<std::size_t>(PyArray_SIZE(a)));
    if (PyArray_SIZE(a) > 0)
      readColumnArray(a, problem.Dim, context, problem.Updates_index.data());
  } else if (isOneNumber(object)) {
    problem.Updates_index.resize(1);
    problem.Updates_index.data()[0] = readColumn(object, -1, context, problem.Dim);
  } else {
    PyObject* sequence = PySequence_Fast(object, "");
    if (sequence == nullptr) {
      PyErr_Clear();
      raise(PyExc_TypeError, context,
            std::string("columns is ") + Py_TYPE(object)->tp_name + ", not a sequence; " +
                kPassColumns);
    }
    const auto held = py::reinterpret_steal<py::object>(sequence);
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
    PyObject** items = PySequence_Fast_ITEMS(sequence);
    problem.Updates_index.resize(static_cast<std::size_t>(count));
    std::uint32_t* columns = problem.Updates_index.data();
    for (Py_ssize_t k = 0; k < count; k++)
      columns[k] = readColumn(items[k], k, context, problem.Dim);
  }
  if (problem.Updates_index.size() != problem.N_updates)
    raise(PyExc_ValueError, context,
          "columns has " + std::to_string(problem.Updates_index.size()) + " numbers for " +
              std::to_string(problem.N_updates) +
              " updates; pass one column number per column of updates");
}

}  // namespace sm_python
