// Reading a stack. The inverses are written in place, so they must already
// be in the kernel's layout: each matrix with contiguous columns, the
// matrices apart. The updates are converted if they need it, the column
// numbers always (to the kernel's 1-based 32-bit numbers).
#include "Stack.hpp"

#include "ArrayChecks.hpp"
#include "Raise.hpp"

namespace sm_python {
namespace {

const char* const kPassInverses =
    "pass a writeable float64 array of shape (W, n, n) whose matrices each have their "
    "columns contiguous (strides (s, 8, 8*n), s >= 8*n*n): make it as "
    "inverses = np.empty((W, n, n)).swapaxes(1, 2), or from a stack s of matrices as "
    "np.linalg.inv(s.swapaxes(1, 2)).swapaxes(1, 2), and keep using that array: it is "
    "updated in place";

const char* const kPassUpdates =
    "pass a float64 array of shape (W, n, m), updates[w, :, k] being update k of "
    "matrix w, or (W, n) for one update per matrix";

const char* const kPassColumns =
    "pass an integer array of shape (W, m), columns[w, k] in 0 .. n - 1 being the column "
    "of matrix w that update k is added to, or (W,) for one update per matrix";

// Tests for C order first, so that a plain row-major stack gets the one-line remedy and other
// layouts get their strides listed.
std::string layoutText(PyArrayObject* a) {
  if (PyArray_IS_C_CONTIGUOUS(a))
    return "a C-ordered stack (each matrix row-major; one copy in the layout needed is "
           "np.ascontiguousarray(a.swapaxes(1, 2)).swapaxes(1, 2))";
  return "strided (strides " + stridesText(a) + " bytes)";
}

// Each matrix with contiguous columns at least n apart, and the matrices
// apart from one another: no two walkers share an element.
bool hasStackLayout(PyArrayObject* a, npy_intp walkers, npy_intp n) {
  // Without elements the strides address nothing, so an empty stack passes whatever they are.
  if (n == 0 || walkers == 0) return true;
  // A matrix of order 1 has a single column, so its column stride is never used to reach an
  // element and is not judged.
  const npy_intp column = n == 1 ? kDoubleBytes : PyArray_STRIDE(a, 2);
  if (n > 1 && (PyArray_STRIDE(a, 1) != kDoubleBytes || column % kDoubleBytes != 0 ||
                column < n * kDoubleBytes))
    return false;
  if (walkers <= 1) return true;
  const npy_intp walker = PyArray_STRIDE(a, 0);
  // The bytes from a matrix's first value to the end of its last, padding between columns
  // included. With n = 3 and columns 32 bytes apart this is 2 * 32 + 24 = 88, so the next matrix
  // must start at least 88 bytes on. Zero or negative strides fail the same test.
  const npy_intp matrixBytes = (n - 1) * column + n * kDoubleBytes;
  return walker % kDoubleBytes == 0 && walker >= matrixBytes;
}

// Checks run from type to dtype, shape, flags and layout, since each relies on those before it:
// the strides are read only once the array is known to have three axes. The stack is filled after
// the last check, and readUpdates and readColumns then use its walkers and n.
void readInverses(PyObject* object, StackArrays& stack) {
  if (!PyArray_Check(object))
    raise(PyExc_TypeError, "",
          std::string("inverses must be a numpy.ndarray, not ") + Py_TYPE(object)->tp_name +
              "; " + kPassInverses);
  auto* a = reinterpret_cast<PyArrayObject*>(object);
  if (!isNativeFloat64(a))
    raise(PyExc_TypeError, "",
          "inverses has dtype " + dtypeText(a) + ", not float64; " + kPassInverses);
  if (PyArray_NDIM(a) != 3 || PyArray_DIM(a, 1) != PyArray_DIM(a, 2))
    raise(PyExc_ValueError, "",
          "inverses has shape " + shapeText(a) + ", not (W, n, n); " + kPassInverses);
  if (!PyArray_ISWRITEABLE(a))
    raise(PyExc_ValueError, "", std::string("inverses is read-only; ") + kPassInverses);
  if (!PyArray_ISALIGNED(a))
    raise(PyExc_ValueError, "", std::string("inverses is not aligned to 8 bytes; ") + kPassInverses);
  const npy_intp walkers = PyArray_DIM(a, 0);
  const npy_intp n = PyArray_DIM(a, 1);
  if (!hasStackLayout(a, walkers, n))
    raise(PyExc_ValueError, "", "inverses is " + layoutText(a) + "; " + kPassInverses);
  // The leading dimension counts values, not bytes: a column stride of 40 gives 5. For n of 0 or 1
  // the stride says nothing, so n itself stands in.
  const npy_intp ld = n <= 1 ? n : PyArray_STRIDE(a, 2) / kDoubleBytes;
  // Dividing instead of multiplying keeps the test itself from overflowing. n = 65535 passes, and
  // 65536 is the first order refused.
  if ((n > 0 && n > kMaxUint32 / n) || ld > kMaxUint32)
    raise(PyExc_ValueError, "",
          "inverses is too large: the kernel's 32-bit indexes need n * n and the "
          "leading dimension below 2^32");
  // Holding a reference keeps the storage behind inverseBase alive for as long as the stack
  // exists.
  stack.inverses = py::reinterpret_borrow<py::object>(object);
  stack.walkers = static_cast<std::size_t>(walkers);
  stack.n = static_cast<std::uint32_t>(n);
  stack.inverseBase = static_cast<char*>(PyArray_DATA(a));
  // With a single matrix this stride went unchecked, but stackProblem then multiplies it by 0.
  stack.inverseStride = PyArray_STRIDE(a, 0);
  stack.inverseLd = static_cast<std::uint32_t>(ld);
}

// Float64 updates whose matrices the kernel can read in place: rows
// contiguous, columns at least n apart. The matrices may be anywhere.
bool readableAsIs(PyArrayObject* a, npy_intp n, npy_intp m) {
  if (!isNativeFloat64(a) || !PyArray_ISALIGNED(a)) return false;
  if (n > 1 && PyArray_STRIDE(a, 1) != kDoubleBytes) return false;
  // With one update per matrix there is no second column, so the column stride does not matter.
  if (PyArray_NDIM(a) == 2 || m <= 1) return true;
  const npy_intp column = PyArray_STRIDE(a, 2);
  // A zero stride from broadcasting, or a negative one, fails here and leads to a conversion. For
  // n = 3 the columns must be at least 24 bytes apart.
  return column % kDoubleBytes == 0 && column >= (n > 0 ? n : 1) * kDoubleBytes;
}

// The updates as a new float64 array of the kernel's layout: (W, n) in C
// order, or (W, n, m) with each matrix in Fortran order.
py::object convertUpdates(const py::object& given) {
  PyArrayObject* a = arrayOf(given);
  const int flags = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED;
  // In C order each row of a (W, n) array is one matrix's update, already contiguous.
  if (PyArray_NDIM(a) == 2) {
    PyObject* converted = PyArray_FROM_OTF(given.ptr(), NPY_DOUBLE, flags);
    if (converted == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(converted);
  }
  // Asking numpy for C order on the swapped (W, m, n) view makes n the fastest axis, and swapping
  // back restores the shape while keeping that layout. For W = 2, n = 3, m = 2 the strides go from
  // (48, 24, 8) to (48, 8, 24). Fortran order on the whole array would instead make W the fastest
  // axis and scatter each matrix.
  PyObject* swapped = PyArray_SwapAxes(a, 1, 2);
  if (swapped == nullptr) throw py::error_already_set();
  const auto heldSwapped = py::reinterpret_steal<py::object>(swapped);
  PyObject* contiguous = PyArray_FROM_OTF(swapped, NPY_DOUBLE, flags);
  if (contiguous == nullptr) throw py::error_already_set();
  const auto heldContiguous = py::reinterpret_steal<py::object>(contiguous);
  // The view returned keeps its base array alive, so heldContiguous may be released on return.
  PyObject* back = PyArray_SwapAxes(reinterpret_cast<PyArrayObject*>(contiguous), 1, 2);
  if (back == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(back);
}

// Needs walkers and n from readInverses, and sets m for readColumns. The array is used in place
// where its layout allows, otherwise replaced by a converted one, and the pointer and strides are
// taken only after that choice.
void readUpdates(PyObject* object, StackArrays& stack) {
  py::object given = asArray(object, "updates: ");
  PyArrayObject* a = arrayOf(given);
  requireRealDtype(a, "", "updates", kPassUpdates);
  const int ndim = PyArray_NDIM(a);
  const npy_intp walkers = static_cast<npy_intp>(stack.walkers), n = stack.n;
  if ((ndim != 2 && ndim != 3) || PyArray_DIM(a, 0) != walkers || PyArray_DIM(a, 1) != n)
    raise(PyExc_ValueError, "",
          "updates has shape " + shapeText(a) + " for a stack of " + std::to_string(walkers) +
              " inverses of order " + std::to_string(n) + "; " + kPassUpdates);
  const npy_intp m = ndim == 2 ? 1 : PyArray_DIM(a, 2);
  // m itself may not reach the 32-bit maximum, because m + 1 must fit too. The product n * m is
  // tested by division so that it cannot overflow.
  if (m >= kMaxUint32 || (m > 0 && n > kMaxUint32 / m))
    raise(PyExc_ValueError, "",
          "updates is too large: the kernel's 32-bit indexes need n * m and m + 1 below 2^32");
  if (!readableAsIs(a, n, m)) {
    requireExactIntegers(a, "", "updates", kPassUpdates);
    given = convertUpdates(given);
    a = arrayOf(given);
    // Tells rejectSharedMemory that there is nothing to compare with the inverses.
    stack.updatesCopied = true;
  }
  // Reads the stride of the converted array if there was a conversion, since a was replaced above.
  // With a single column or n = 0 the stride has no meaning and n is used.
  const npy_intp ld = ndim == 3 && m > 1 && n > 0 ? PyArray_STRIDE(a, 2) / kDoubleBytes : n;
  if (ld > kMaxUint32)
    raise(PyExc_ValueError, "", "updates is too large: its leading dimension passes 2^32");
  stack.updates = given;
  stack.m = static_cast<std::uint32_t>(m);
  stack.updatesBase = static_cast<const char*>(PyArray_DATA(a));
  stack.updatesStride = PyArray_STRIDE(a, 0);
  stack.updatesLd = static_cast<std::uint32_t>(ld);
}

void readColumns(PyObject* object, StackArrays& stack) {
  if (isBoolean(object))
    raise(PyExc_TypeError, "",
          std::string("columns is a boolean array, which numpy reads as a mask; ") + kPassColumns);
  const py::object given = asArray(object, "columns: ");
  PyArrayObject* a = arrayOf(given);
  // numpy does not count bool among its integer types, so this test comes before the next one to
  // give the more telling message.
  if (PyArray_TYPE(a) == NPY_BOOL)
    raise(PyExc_TypeError, "",
          std::string("columns holds booleans, which numpy reads as a mask; ") + kPassColumns);
  // An empty array passes with any other dtype, because numpy makes an empty list float64. Its
  // shape is still checked below.
  if (!PyTypeNum_ISINTEGER(PyArray_TYPE(a)) && PyArray_SIZE(a) > 0)
    raise(PyExc_TypeError, "",
          "columns has dtype " + dtypeText(a) + ", not an integer dtype; " + kPassColumns);
  const npy_intp walkers = static_cast<npy_intp>(stack.walkers);
  const bool shaped = (PyArray_NDIM(a) == 2 && PyArray_DIM(a, 0) == walkers &&
                       PyArray_DIM(a, 1) == stack.m) ||
                      (PyArray_NDIM(a) == 1 && PyArray_DIM(a, 0) == walkers && stack.m == 1);
  if (!shaped)
    raise(PyExc_ValueError, "",
          "columns has shape " + shapeText(a) + " for " + std::to_string(stack.m) +
              " updates of each of " + std::to_string(walkers) + " matrices; " + kPassColumns);
  if (PyArray_SIZE(a) == 0) return;  // no updates: nothing to number
  // Row w of the numbers starts at w * m, which is where stackProblem looks for it.
  stack.columns.resize(stack.walkers * stack.m);
  readColumnArray(a, stack.n, "", stack.columns.data());
}

bool sharesMemory(const py::object& a, const py::object& b) {
  const py::object numpy = py::module_::import("numpy");
  return numpy.attr("shares_memory")(a, b).cast<bool>();
}

// The updates may not be written by the kernel while it reads them.
void rejectSharedMemory(const StackArrays& stack) {
  if (stack.updatesCopied) return;
  // may_share_memory compares only the address bounds and is cheap, while shares_memory solves the
  // exact overlap and can be slow. The exact test therefore runs only when the bounds overlap, and
  // it lets through arrays that interleave without a common element.
  const py::object bounds = py::module_::import("numpy").attr("may_share_memory");
  if (bounds(stack.inverses, stack.updates).cast<bool>() &&
      sharesMemory(stack.inverses, stack.updates))
    raise(PyExc_ValueError, "",
          "updates shares memory with inverses; the updates must be an array apart from "
          "the inverses, which are written in place");
}

}  // namespace

// The order of the calls matters: the updates are checked against walkers and n, the columns
// against m as well, and the memory test needs both arrays and updatesCopied. If a reader throws,
// the partly filled stack releases the references it holds.
StackArrays readStack(PyObject* inverses, PyObject* updates, PyObject* columns, double threshold) {
  StackArrays stack;
  readInverses(inverses, stack);
  readUpdates(updates, stack);
  readColumns(columns, stack);
  rejectSharedMemory(stack);
  stack.threshold = threshold;
  return stack;
}

// Builds the kernel's view of matrix w by pointer arithmetic alone, without touching a Python
// object. The result owns nothing, so the stack must outlive it, and w must be below walkers,
// which is not checked here.
SM_Problem stackProblem(const StackArrays& s, std::size_t w) {
  // The offset is signed because the updates may run backwards in memory: with a stride of -48,
  // matrix 2 lies 96 bytes before the base.
  const auto offset = static_cast<std::ptrdiff_t>(w);
  return {reinterpret_cast<double*>(s.inverseBase + offset * s.inverseStride),
          s.inverseLd,
          s.n,
          s.m,
          reinterpret_cast<const double*>(s.updatesBase + offset * s.updatesStride),
          s.updatesLd,
          s.columns.data() + w * s.m,
          s.threshold};
}

}  // namespace sm_python
