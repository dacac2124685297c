// What the readers of the arguments ask of numpy arrays: their dtype and
// layout as the kernel needs them, and messages that describe them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "NumpyApi.hpp"

namespace sm_python {

namespace py = pybind11;

constexpr npy_intp kDoubleBytes = sizeof(double);
constexpr npy_intp kMaxUint32 = UINT32_MAX;

// The object as an array (itself if it is one); numpy's own error for an
// object it cannot read, such as ragged lists, comes with `prefix` before
// its message.
py::object asArray(PyObject* object, const std::string& prefix);

inline PyArrayObject* arrayOf(const py::object& array) {
  return reinterpret_cast<PyArrayObject*>(array.ptr());
}

std::string dtypeText(PyArrayObject* array);
std::string shapeText(PyArrayObject* array);
std::string stridesText(PyArrayObject* array);

// float64 (complex128) in the machine's byte order: what the kernel (its
// complex entries) reads and writes.
bool isNativeFloat64(PyArrayObject* array);
bool isNativeComplex128(PyArrayObject* array);

// Raises TypeError unless float64 holds every value the dtype can hold:
// booleans, integers, and floats of up to 64 bits. 64-bit integers are
// taken here and checked value by value by requireExactIntegers. With
// `complex`, complex128 is the type to hold them, and complex values of up
// to 128 bits are taken too.
void requireRealDtype(PyArrayObject* array, const std::string& context, const char* name,
                      const char* advice, bool complex = false);

// Raises ValueError if an integer of the array has no exact float64 (an
// int64 or uint64 beyond 2**53 that is not a multiple of a power of two
// large enough), naming it by its index.
void requireExactIntegers(PyArrayObject* array, const std::string& context, const char* name,
                          const char* advice);

// A bool, a numpy bool or an array of them: what numpy would take for a
// mask, never for column numbers.
bool isBoolean(PyObject* object);

// Whether a 0-based column number lies in 0 .. n - 1 (`overflow`: it does
// not even fit in a long long).
inline bool inColumnRange(long long column, bool overflow, std::uint32_t n) {
  return !overflow && column >= 0 && column < static_cast<long long>(n);
}

// The 0-based column numbers of an integer array as the kernel's 1-based
// ones, written in C order to `columns` (as many as the array's size);
// raises IndexError naming the first one outside 0 .. n - 1 by its index.
void readColumnArray(PyArrayObject* integers, std::uint32_t n, const std::string& context,
                     std::uint32_t* columns);

// Raises IndexError for the column number `given`, found at `where`, outside
// 0 .. n - 1.
[[noreturn]] void raiseColumnOutOfBounds(const std::string& context, const std::string& where,
                                         const std::string& given, std::uint32_t n);

}  // namespace sm_python
