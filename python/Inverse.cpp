// The inverse of one problem: a float64 (or complex128) array whose columns
// are each contiguous, one leading dimension apart, since the kernel reads
// and writes it column by column in place.
#include "ArrayChecks.hpp"
#include "Raise.hpp"
#include "Readers.hpp"

namespace sm_python {
namespace {

const char* const kPassInverse =
    "pass a writeable float64 (or complex128) array of shape (n, n) in Fortran "
    "(column-major) order, such as inverse = np.asfortranarray(a, dtype=np.float64), and keep "
    "using that array: it is updated in place";

// Columns one leading dimension apart, each of them contiguous: Fortran order,
// or a block of rows of a larger Fortran-ordered array (padded columns).
bool hasContiguousColumns(PyArrayObject* a, npy_intp n, npy_intp bytes) {
  if (n <= 1) return true;  // one element or none: any strides describe it
  const npy_intp column = PyArray_STRIDE(a, 1);
  return PyArray_STRIDE(a, 0) == bytes && column % bytes == 0 && column >= n * bytes;
}

std::string layoutText(PyArrayObject* a) {
  if (PyArray_IS_C_CONTIGUOUS(a)) return "in C (row-major) order";
  return "strided (strides " + stridesText(a) + " bytes)";
}

}  // namespace

void readInverse(PyObject* object, const std::string& context, Problem& problem) {
  if (!PyArray_Check(object))
    raise(PyExc_TypeError, context,
          std::string("inverse must be a numpy.ndarray, not ") + Py_TYPE(object)->tp_name + "; " +
              kPassInverse);
  auto* a = reinterpret_cast<PyArrayObject*>(object);
  problem.isComplex = isNativeComplex128(a);
  if (!problem.isComplex && !isNativeFloat64(a))
    raise(PyExc_TypeError, context,
          "inverse has dtype " + dtypeText(a) + ", not float64 or complex128; " + kPassInverse);
  const auto bytes = static_cast<npy_intp>(problem.valueBytes());
  if (PyArray_NDIM(a) != 2 || PyArray_DIM(a, 0) != PyArray_DIM(a, 1))
    raise(PyExc_ValueError, context,
          "inverse has shape " + shapeText(a) + ", not (n, n); " + kPassInverse);
  if (!PyArray_ISWRITEABLE(a))
    raise(PyExc_ValueError, context, std::string("inverse is read-only; ") + kPassInverse);
  if (!PyArray_ISALIGNED(a))
    raise(PyExc_ValueError, context,
          std::string("inverse is not aligned to 8 bytes; ") + kPassInverse);
  const npy_intp n = PyArray_DIM(a, 0);
  if (!hasContiguousColumns(a, n, bytes))
    raise(PyExc_ValueError, context, "inverse is " + layoutText(a) + "; " + kPassInverse);
  const npy_intp ld = n <= 1 ? n : PyArray_STRIDE(a, 1) / bytes;
  if ((n > 0 && n > kMaxUint32 / n) || ld > kMaxUint32)
    raise(PyExc_ValueError, context,
          "inverse is too large: the kernel's 32-bit indexes need n * n and the "
          "leading dimension below 2^32");
  problem.inverse = py::reinterpret_borrow<py::object>(object);
  problem.Slater_inv = static_cast<double*>(PyArray_DATA(a));
  problem.Dim = static_cast<std::uint32_t>(n);
  problem.Slater_inv_ld = static_cast<std::uint32_t>(ld);
}

}  // namespace sm_python
