/*
 * Checks numpy arrays against what float64, complex128 or 32-bit column numbers can hold, and
 * builds the error messages that name the offending dtype or element. The checks that look at
 * values first get a C-contiguous, aligned array of native 64-bit integers from numpy, then scan
 * it as a flat buffer. A flat position found there is turned back into an index using the shape of
 * the caller's array, so the message points at the element the user passed. Failures leave as C++
 * exceptions, so each temporary array is held by an owning py::object that releases it on the way
 * out.
 */
#include "ArrayChecks.hpp"

#include "Raise.hpp"

namespace sm_python {
namespace {

// Throws if str() itself fails, but text that cannot be encoded as UTF-8 becomes "?" and its
// Python error is cleared, so that it does not linger behind the message being built. The bytes
// belong to `text`, so they are copied before its reference is dropped.
std::string textOf(PyObject* object) {
  PyObject* text = PyObject_Str(object);
  if (text == nullptr) throw py::error_already_set();
  const char* utf8 = PyUnicode_AsUTF8(text);
  std::string result = utf8 != nullptr ? utf8 : "?";
  Py_DECREF(text);
  if (utf8 == nullptr) PyErr_Clear();
  return result;
}

// Follows Python's way of writing tuples: (2, 3) for two values, (3,) for one, () for none.
std::string tupleText(const npy_intp* values, int count) {
  std::string text = "(";
  for (int i = 0; i < count; i++) {
    if (i > 0) text.append(", ");
    text.append(std::to_string(values[i]));
  }
  text.append(count == 1 ? ",)" : ")");
  return text;
}

// The position of flat (C-order) element `flat` as an index of the array.
std::string indexText(PyArrayObject* array, npy_intp flat) {
  const int ndim = PyArray_NDIM(array);
  std::string text;
  // Peels off the last axis first, as it varies fastest in C order. In shape (2, 3), flat 4 gives
  // 4 % 3 = 1, then 4 / 3 = 1 and 1 % 2 = 1, hence [1, 1]. A 0-d array gives [].
  for (int axis = ndim - 1; axis >= 0; axis--) {
    const npy_intp extent = PyArray_DIM(array, axis);
    if (axis < ndim - 1) text.insert(0, ", ");
    text.insert(0, std::to_string(flat % extent));
    flat /= extent;
  }
  return "[" + text + "]";
}

// Whether the 64-bit integer converts to float64 and back unchanged. 2**63
// and 2**64, where the largest integers round to, are outside the integer
// type: converting them back is not even defined.
bool exactSigned(std::int64_t value) {
  const double converted = static_cast<double>(value);
  // The bound is tested first so that the cast back is not reached for 2**63. As an example of a
  // failure, 2**53 + 1 rounds to 2**53 and comes back different.
  return converted != 0x1p63 && static_cast<std::int64_t>(converted) == value;
}

bool exactUnsigned(std::uint64_t value) {
  const double converted = static_cast<double>(value);
  return converted != 0x1p64 && static_cast<std::uint64_t>(converted) == value;
}

// Returns the flat position of the first value that fails `exact`, or -1 if none does, as for an
// empty array. The data must be contiguous and of type Integer, since it is read through a plain
// pointer.
template <typename Integer, bool (*exact)(Integer)>
npy_intp firstInexact(PyArrayObject* contiguous) {
  const auto* values = static_cast<const Integer*>(PyArray_DATA(contiguous));
  const npy_intp count = PyArray_SIZE(contiguous);
  for (npy_intp i = 0; i < count; i++)
    if (!exact(values[i])) return i;
  return -1;
}

// Values are read from `contiguous`; `original` serves only to turn a position into an index for
// the message. Columns before a bad one have already been written when the error is raised.
template <typename Integer>
void convertColumns(PyArrayObject* original, PyArrayObject* contiguous, std::uint32_t n,
                    const std::string& context, std::uint32_t* columns) {
  const auto* given = static_cast<const Integer*>(PyArray_DATA(contiguous));
  const npy_intp count = PyArray_SIZE(contiguous);
  for (npy_intp i = 0; i < count; i++) {
    const Integer column = given[i];
    // Can be true only for uint64: a value above INT64_MAX would not survive the cast to long
    // long, so the flag rejects it whatever the cast gives.
    const bool overflow = column > static_cast<Integer>(INT64_MAX);
    if (!inColumnRange(static_cast<long long>(column), overflow, n))
      raiseColumnOutOfBounds(context, "columns" + indexText(original, i), std::to_string(column),
                             n);
    // The check above leaves column at most n - 1, so column + 1 is at most n and fits in 32 bits.
    columns[i] = static_cast<std::uint32_t>(column + 1);
  }
}

}  // namespace

// An existing array gains a reference through borrow, while the new array from numpy already
// carries one, which steal takes over. Mixing them up would leak or free too early.
py::object asArray(PyObject* object, const std::string& prefix) {
  if (PyArray_Check(object)) return py::reinterpret_borrow<py::object>(object);
  PyObject* array = PyArray_FROM_O(object);
  if (array == nullptr) raiseSetError(prefix);
  return py::reinterpret_steal<py::object>(array);
}

std::string dtypeText(PyArrayObject* array) {
  return textOf(reinterpret_cast<PyObject*>(PyArray_DESCR(array)));
}

std::string shapeText(PyArrayObject* array) {
  return tupleText(PyArray_DIMS(array), PyArray_NDIM(array));
}

// Strides are in bytes, not elements, and may be negative for a reversed view.
std::string stridesText(PyArrayObject* array) {
  return tupleText(PyArray_STRIDES(array), PyArray_NDIM(array));
}

// The type number is the same for both byte orders, so the order needs its own test.
bool isNativeFloat64(PyArrayObject* array) {
  return PyArray_TYPE(array) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(array);
}

bool isNativeComplex128(PyArrayObject* array) {
  return PyArray_TYPE(array) == NPY_CDOUBLE && PyArray_ISNOTSWAPPED(array);
}

void requireRealDtype(PyArrayObject* array, const std::string& context, const char* name,
                      const char* advice, bool complex) {
  const int type = PyArray_TYPE(array);
  // Size tells the floats apart: half, single and double pass, while a long double wider than 8
  // bytes does not. A complex dtype holds two parts, hence twice the limit.
  const bool held =
      PyTypeNum_ISBOOL(type) || PyTypeNum_ISINTEGER(type) ||
      (PyTypeNum_ISFLOAT(type) && PyArray_ITEMSIZE(array) <= kDoubleBytes) ||
      (complex && PyTypeNum_ISCOMPLEX(type) && PyArray_ITEMSIZE(array) <= 2 * kDoubleBytes);
  if (!held)
    raise(PyExc_TypeError, context,
          std::string(name) + " has dtype " + dtypeText(array) + ", which " +
              (complex ? "complex128" : "float64") + " cannot hold without loss; " + advice);
}

void requireExactIntegers(PyArrayObject* array, const std::string& context, const char* name,
                          const char* advice) {
  const int type = PyArray_TYPE(array);
  // Integers of up to 32 bits lie far below 2**53 and are exact, so they need no scan.
  if (!PyTypeNum_ISINTEGER(type) || PyArray_ITEMSIZE(array) < 8) return;
  // The integers in C order and the machine's byte order, copied only if
  // they are not already.
  const bool isSigned = PyTypeNum_ISSIGNED(type);
  PyObject* contiguous = PyArray_FROM_OTF(reinterpret_cast<PyObject*>(array),
                                          isSigned ? NPY_INT64 : NPY_UINT64,
                                          NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED);
  if (contiguous == nullptr) throw py::error_already_set();
  // Owns the array from here on, so it is released on the early return and when the raise below
  // throws.
  const auto held = py::reinterpret_steal<py::object>(contiguous);
  auto* values = reinterpret_cast<PyArrayObject*>(contiguous);
  const npy_intp bad = isSigned ? firstInexact<std::int64_t, exactSigned>(values)
                                : firstInexact<std::uint64_t, exactUnsigned>(values);
  if (bad < 0) return;
  // Both integer types take 8 bytes and the data is contiguous, so element 3 starts at byte 24.
  const char* at = static_cast<const char*>(PyArray_DATA(values)) + bad * 8;
  const std::string value =
      isSigned ? std::to_string(*reinterpret_cast<const std::int64_t*>(at))
               : std::to_string(*reinterpret_cast<const std::uint64_t*>(at));
  raise(PyExc_ValueError, context,
        std::string(name) + indexText(array, bad) + " = " + value +
            " has no exact float64 (float64 holds the integers up to 2**53 exactly); " + advice);
}

// A numpy bool scalar is not a Python bool, so each kind needs its own test.
bool isBoolean(PyObject* object) {
  return PyBool_Check(object) || PyArray_IsScalar(object, Bool) ||
         (PyArray_Check(object) &&
          PyArray_TYPE(reinterpret_cast<PyArrayObject*>(object)) == NPY_BOOL);
}

void readColumnArray(PyArrayObject* integers, std::uint32_t n, const std::string& context,
                     std::uint32_t* columns) {
  // The values in C order and as 64-bit integers, copied only if they are
  // not already.
  const bool isSigned = !PyTypeNum_ISUNSIGNED(PyArray_TYPE(integers));
  PyObject* values = PyArray_FROM_OTF(reinterpret_cast<PyObject*>(integers),
                                      isSigned ? NPY_INT64 : NPY_UINT64,
                                      NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED);
  if (values == nullptr) throw py::error_already_set();
  const auto held = py::reinterpret_steal<py::object>(values);
  auto* contiguous = reinterpret_cast<PyArrayObject*>(values);
  if (isSigned)
    convertColumns<std::int64_t>(integers, contiguous, n, context, columns);
  else
    convertColumns<std::uint64_t>(integers, contiguous, n, context, columns);
}

// Takes the number as text, so that one too large for any C integer type can still be shown in
// full.
void raiseColumnOutOfBounds(const std::string& context, const std::string& where,
                            const std::string& given, std::uint32_t n) {
  raise(PyExc_IndexError, context,
        where + " = " + given + " is out of bounds for n = " + std::to_string(n) +
            ": columns are numbered from 0 to n - 1, as numpy indexes them (a negative "
            "number is not counted from the end)");
}

}  // namespace sm_python
