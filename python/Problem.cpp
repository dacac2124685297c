// Reading one problem from Python objects: the inverse as it is (it is
// written in place, so it is never converted), the updates converted to
// column-major float64 (complex128 for a complex inverse) if they need it
// (they are only read), and the column numbers from 0-based Python integers
// to the kernel's 1-based ones.
#include "Problem.hpp"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <limits>

namespace sm_python {
namespace {

constexpr py::ssize_t kDoubleBytes = sizeof(double);
constexpr py::ssize_t kComplexBytes = 2 * sizeof(double);

py::ssize_t elementBytes(const Problem& problem) {
  return problem.isComplex ? kComplexBytes : kDoubleBytes;
}
constexpr py::ssize_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void raiseValue(const std::string& context, const std::string& what) {
  throw py::value_error(context + what);
}

[[noreturn]] void raiseType(const std::string& context, const std::string& what) {
  throw py::type_error(context + what);
}

std::string shapeText(const py::array& a) { return py::str(a.attr("shape")).cast<std::string>(); }

const char* const kPassInverse =
    "pass a writeable float64 (or complex128) array of shape (n, n) in Fortran "
    "(column-major) order, such as inverse = np.asfortranarray(a, dtype=np.float64), and keep "
    "using that array: it is updated in place";

// Columns one leading dimension apart, each of them contiguous: Fortran order,
// or a block of rows of a larger Fortran-ordered array (padded columns).
bool hasContiguousColumns(const py::array& a, py::ssize_t n, py::ssize_t bytes) {
  if (n <= 1) return true;  // one element or none: any strides describe it
  const py::ssize_t column = a.strides(1);
  return a.strides(0) == bytes && column % bytes == 0 && column >= n * bytes;
}

void readInverse(const py::handle& object, const std::string& context, Problem& problem) {
  if (!py::isinstance<py::array>(object))
    raiseType(context, std::string("inverse must be a numpy.ndarray; ") + kPassInverse);
  auto a = py::reinterpret_borrow<py::array>(object);
  problem.isComplex = py::isinstance<py::array_t<std::complex<double>>>(a);
  if (!problem.isComplex && !py::isinstance<py::array_t<double>>(a))
    raiseValue(context, "inverse has dtype " + py::str(a.dtype()).cast<std::string>() +
                            ", not float64 or complex128; " + kPassInverse);
  const py::ssize_t bytes = elementBytes(problem);
  if (a.ndim() != 2 || a.shape(0) != a.shape(1))
    raiseValue(context, "inverse has shape " + shapeText(a) + ", not (n, n); " + kPassInverse);
  if (!a.writeable()) raiseValue(context, std::string("inverse is read-only; ") + kPassInverse);
  const py::ssize_t n = a.shape(0);
  const bool aligned = (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
  if (!aligned)
    raiseValue(context, std::string("inverse is not aligned to 8 bytes; ") + kPassInverse);
  if (!hasContiguousColumns(a, n, bytes)) {
    const bool cOrder = (a.flags() & py::array::c_style) != 0;
    const std::string strides = py::str(a.attr("strides")).cast<std::string>();
    raiseValue(context, "inverse is " +
                            (cOrder ? std::string("in C (row-major) order")
                                    : "strided (strides " + strides + " bytes)") +
                            "; " + kPassInverse);
  }
  const py::ssize_t ld = n <= 1 ? n : a.strides(1) / bytes;
  if ((n > 0 && n > kMaxUint32 / n) || ld > kMaxUint32)
    raiseValue(context,
               "inverse is too large: the kernel's 32-bit indexes need n * n and the "
               "leading dimension below 2^32");
  problem.inverse = a;
  problem.Slater_inv = static_cast<double*>(a.mutable_data());
  problem.Dim = static_cast<std::uint32_t>(n);
  problem.Slater_inv_ld = static_cast<std::uint32_t>(ld);
}

void readUpdates(const py::handle& object, const std::string& context, Problem& problem) {
  const std::string type = problem.isComplex ? "complex128" : "float64";
  const std::string passUpdates = "pass a 2-D " + type +
                                  " array of shape (n, m), column k holding the update added "
                                  "to column columns[k] of the matrix";
  const py::module_ numpy = py::module_::import("numpy");
  const py::object dtype = numpy.attr(type.c_str());
  const py::object given = numpy.attr("asarray")(object);
  const std::string givenType = py::str(given.attr("dtype")).cast<std::string>();
  // Complex updates of a real inverse would lose their imaginary parts.
  if (!problem.isComplex && given.attr("dtype").attr("kind").cast<std::string>() == "c")
    raiseType(context, "updates has dtype " + givenType +
                           " but inverse is float64: for complex updates pass a complex128 "
                           "inverse, such as inverse = np.asfortranarray(a, "
                           "dtype=np.complex128), and keep using that array");
  if (!numpy.attr("can_cast")(given.attr("dtype"), dtype, "safe").cast<bool>())
    raiseType(context, "updates has dtype " + givenType + ", which " + type +
                           " cannot hold without loss; " + passUpdates);
  const auto a = py::reinterpret_borrow<py::array>(
      numpy.attr("asfortranarray")(given, py::arg("dtype") = dtype));
  if (a.ndim() != 2 || a.shape(0) != problem.Dim)
    raiseValue(context, "updates has shape " + shapeText(a) + " for an inverse of order " +
                            std::to_string(problem.Dim) + "; " + passUpdates);
  const py::ssize_t m = a.shape(1);
  if (m >= kMaxUint32 || (m > 0 && problem.Dim > kMaxUint32 / m))
    raiseValue(context,
               "updates is too large: the kernel's 32-bit indexes need n * m and m + 1 "
               "below 2^32");
  problem.updates = a;
  problem.Updates = static_cast<const double*>(a.data());  // interleaved if complex
  problem.N_updates = static_cast<std::uint32_t>(m);
  problem.Updates_ld = problem.Dim;
}

// The Python integer at columns[k], as a 1-based column number of the kernel.
std::uint32_t readColumn(const py::handle& item, std::size_t k, const std::string& context,
                         std::uint32_t n) {
  const std::string where = "columns[" + std::to_string(k) + "]";
  PyObject* index = PyNumber_Index(item.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    raiseType(context, where + " is " + py::repr(item).cast<std::string>() +
                           ", not an integer; column numbers are integers from 0 to n - 1");
  }
  int overflow = 0;
  const long long column = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0 || column < 0 || column >= static_cast<long long>(n))
    raiseValue(context, where + " = " + py::repr(item).cast<std::string>() +
                            " is outside 0 .. n - 1 for n = " + std::to_string(n) +
                            " (columns are numbered from 0, as numpy indexes them)");
  return static_cast<std::uint32_t>(column + 1);
}

void readColumns(const py::handle& object, const std::string& context, Problem& problem) {
  if (!py::isinstance<py::iterable>(object))
    raiseType(context,
              "columns must be a sequence of integers, one 0-based column number "
              "per update");
  std::size_t k = 0;
  for (const py::handle item : py::reinterpret_borrow<py::iterable>(object)) {
    problem.Updates_index.push_back(readColumn(item, k, context, problem.Dim));
    k++;
  }
  if (k != problem.N_updates)
    raiseValue(context, "columns has " + std::to_string(k) + " numbers for " +
                            std::to_string(problem.N_updates) +
                            " updates; pass one column number per column of updates");
}

// The bytes an array of `columns` columns, `ld` values apart, may touch.
struct Extent {
  const char* begin;
  const char* end;
  const py::array* array;
  bool written;
  std::size_t problem;
};

Extent extentOf(const py::array& array, const void* data, std::size_t rows, std::size_t columns,
                std::size_t ld, std::size_t bytes, bool written, std::size_t problem) {
  const std::size_t values = rows == 0 || columns == 0 ? 0 : (columns - 1) * ld + rows;
  const char* begin = static_cast<const char*>(data);
  return {begin, begin + values * bytes, &array, written, problem};
}

std::string nameOf(const Extent& extent, std::size_t count) {
  const std::string array = extent.written ? "inverse" : "updates";
  if (count == 1) return array;
  return "problem " + std::to_string(extent.problem) + "'s " + array;
}

}  // namespace

Problem readProblem(const py::handle& inverse, const py::handle& updates, const py::handle& columns,
                    double threshold, const std::string& context) {
  Problem problem;
  readInverse(inverse, context, problem);
  readUpdates(updates, context, problem);
  readColumns(columns, context, problem);
  if (!(threshold >= 0.0))  // also NaN
    raiseValue(context, "threshold is " + py::repr(py::float_(threshold)).cast<std::string>() +
                            "; pass 0 or more (a denominator d with |d| < threshold breaks "
                            "down; 0 breaks down on d == 0 only)");
  problem.Threshold = threshold;
  return problem;
}

void rejectSharedMemory(const std::vector<Problem>& problems) {
  std::vector<Extent> extents;
  for (std::size_t i = 0; i < problems.size(); i++) {
    const Problem& p = problems[i];
    const std::size_t bytes = elementBytes(p);
    extents.push_back(
        extentOf(p.inverse, p.Slater_inv, p.Dim, p.Dim, p.Slater_inv_ld, bytes, true, i));
    extents.push_back(
        extentOf(p.updates, p.Updates, p.Dim, p.N_updates, p.Updates_ld, bytes, false, i));
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  // Only extents that overlap by their bounds can share memory; numpy decides
  // whether they do (padded columns of two arrays may interleave).
  const py::object sharesMemory = py::module_::import("numpy").attr("shares_memory");
  for (std::size_t i = 0; i < extents.size(); i++) {
    for (std::size_t j = i + 1; j < extents.size() && extents[j].begin < extents[i].end; j++) {
      const Extent& a = extents[i];
      const Extent& b = extents[j];
      if (!(a.written || b.written) || !sharesMemory(*a.array, *b.array).cast<bool>()) continue;
      const Extent& first = a.problem < b.problem || (a.problem == b.problem && a.written) ? a : b;
      const Extent& second = &first == &a ? b : a;
      throw py::value_error(nameOf(first, problems.size()) + " shares memory with " +
                            nameOf(second, problems.size()) +
                            "; every inverse must be an array of its own, apart from every "
                            "other array passed");
    }
  }
}

}  // namespace sm_python
