// The updates of one problem: (n, m), or (n,) for one update, taken as they
// are when the kernel can read them, else converted to column-major float64
// (complex128 for a complex inverse) once every value is known to convert
// exactly.
#include "ArrayChecks.hpp"
#include "Raise.hpp"
#include "Readers.hpp"

namespace sm_python {
namespace {

const char* const kPassUpdates =
    "pass a float64 array of shape (n, m), column k holding the update added to "
    "column columns[k] of the matrix, or of shape (n,) for one update";

const char* const kPassComplexInverse =
    "for complex updates pass a complex128 inverse, such as "
    "inverse = np.asfortranarray(a, dtype=np.complex128), and keep using that array";

// Columns of the problem's type the kernel can read in place: each
// contiguous, one leading dimension of at least n apart.
bool readableAsIs(PyArrayObject* a, const Problem& problem, npy_intp n, npy_intp m) {
  const bool sameType = problem.isComplex ? isNativeComplex128(a) : isNativeFloat64(a);
  if (!sameType || !PyArray_ISALIGNED(a)) return false;
  const auto bytes = static_cast<npy_intp>(problem.valueBytes());
  if (n > 1 && PyArray_STRIDE(a, 0) != bytes) return false;
  if (PyArray_NDIM(a) == 1 || m <= 1) return true;
  const npy_intp column = PyArray_STRIDE(a, 1);
  return column % bytes == 0 && column >= (n > 0 ? n : 1) * bytes;
}

}  // namespace

void readUpdates(PyObject* object, const std::string& context, Problem& problem) {
  py::object given = asArray(object, context + "updates: ");
  PyArrayObject* a = arrayOf(given);
  // Complex updates of a real inverse would lose their imaginary parts.
  if (!problem.isComplex && PyTypeNum_ISCOMPLEX(PyArray_TYPE(a)))
    raise(PyExc_TypeError, context,
          "updates has dtype " + dtypeText(a) + " but inverse is float64: " +
              kPassComplexInverse);
  requireRealDtype(a, context, "updates", kPassUpdates, problem.isComplex);
  const int ndim = PyArray_NDIM(a);
  if ((ndim != 1 && ndim != 2) || PyArray_DIM(a, 0) != problem.Dim)
    raise(PyExc_ValueError, context,
          "updates has shape " + shapeText(a) + " for an inverse of order " +
              std::to_string(problem.Dim) + "; " + kPassUpdates);
  const npy_intp n = problem.Dim;
  const npy_intp m = ndim == 1 ? 1 : PyArray_DIM(a, 1);
  if (m >= kMaxUint32 || (m > 0 && n > kMaxUint32 / m))
    raise(PyExc_ValueError, context,
          "updates is too large: the kernel's 32-bit indexes need n * m and m + 1 "
          "below 2^32");
  npy_intp ld = n;
  if (readableAsIs(a, problem, n, m)) {
    if (ndim == 2 && m > 1 && n > 0)
      ld = PyArray_STRIDE(a, 1) / static_cast<npy_intp>(problem.valueBytes());
  } else {
    requireExactIntegers(a, context, "updates", kPassUpdates);
    PyObject* converted =
        PyArray_FROM_OTF(given.ptr(), problem.isComplex ? NPY_CDOUBLE : NPY_DOUBLE,
                         NPY_ARRAY_F_CONTIGUOUS | NPY_ARRAY_ALIGNED);
    if (converted == nullptr) raiseSetError(context + "updates: ");
    given = py::reinterpret_steal<py::object>(converted);
    problem.updatesCopied = true;
  }
  if (ld > kMaxUint32)
    raise(PyExc_ValueError, context, "updates is too large: its leading dimension passes 2^32");
  problem.updates = given;
  problem.Updates = static_cast<const double*>(PyArray_DATA(arrayOf(given)));  // interleaved if complex
  problem.N_updates = static_cast<std::uint32_t>(m);
  problem.Updates_ld = static_cast<std::uint32_t>(ld);
}

}  // namespace sm_python
