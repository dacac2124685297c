// Reading one problem from Python objects (Inverse.cpp, Updates.cpp and
// Columns.cpp read its parts), and the test that no problem writes memory
// that another argument holds.
#include "Problem.hpp"

#include <algorithm>

#include "NumpyApi.hpp"
#include "Raise.hpp"
#include "Readers.hpp"

namespace sm_python {
namespace {

// The bytes an array of `columns` columns, `ld` values apart, may touch.
struct Extent {
  const char* begin;
  const char* end;
  PyObject* array;
  bool written;
  std::size_t problem;
};

Extent extentOf(PyObject* array, const void* data, std::size_t rows, std::size_t columns,
                std::size_t ld, std::size_t bytes, bool written, std::size_t problem) {
  const std::size_t values = rows == 0 || columns == 0 ? 0 : (columns - 1) * ld + rows;
  const char* begin = static_cast<const char*>(data);
  return {begin, begin + values * bytes, array, written, problem};
}

Extent inverseExtent(const Problem& p, std::size_t i) {
  return extentOf(p.inverse.ptr(), p.Slater_inv, p.Dim, p.Dim, p.Slater_inv_ld, p.valueBytes(),
                  true, i);
}

Extent updatesExtent(const Problem& p, std::size_t i) {
  return extentOf(p.updates.ptr(), p.Updates, p.Dim, p.N_updates, p.Updates_ld, p.valueBytes(),
                  false, i);
}

std::string nameOf(const Extent& extent) { return extent.written ? "inverse" : "updates"; }

// Numbers problems the way every other message does: "problems[i]: " in a
// batch, and nothing for the single call.
std::string contextOf(std::size_t problem, bool batch) {
  return batch ? "problems[" + std::to_string(problem) + "]: " : std::string();
}

bool sharesMemory(PyObject* a, PyObject* b) {
  const py::object numpy = py::module_::import("numpy");
  return numpy.attr("shares_memory")(py::handle(a), py::handle(b)).cast<bool>();
}

[[noreturn]] void raiseShared(const Extent& a, const Extent& b, bool batch) {
  const bool aFirst = a.problem < b.problem || (a.problem == b.problem && a.written);
  const Extent& first = aFirst ? a : b;
  const Extent& second = aFirst ? b : a;
  const std::string other = first.problem == second.problem
                                ? nameOf(second)
                                : "the " + nameOf(second) + " of problems[" +
                                      std::to_string(second.problem) + "]";
  raise(PyExc_ValueError, contextOf(first.problem, batch),
        nameOf(first) + " shares memory with " + other +
            "; every inverse must be an array of its own, apart from every other array "
            "passed");
}

}  // namespace

void ColumnNumbers::resize(std::size_t count) {
  count_ = count;
  if (count > kInline) heap_.resize(count);
}

Problem readProblem(PyObject* inverse, PyObject* updates, PyObject* columns, double threshold,
                    const std::string& context) {
  Problem problem;
  readInverse(inverse, context, problem);
  readUpdates(updates, context, problem);
  readColumns(columns, context, problem);
  problem.Threshold = threshold;
  return problem;
}

void rejectSharedMemory(const Problem* problems, std::size_t count, bool batch) {
  if (count == 1) {  // the single call, without a request to the free store
    const Problem& p = problems[0];
    if (p.updatesCopied) return;
    const Extent a = inverseExtent(p, 0);
    const Extent b = updatesExtent(p, 0);
    if (a.begin < b.end && b.begin < a.end && sharesMemory(a.array, b.array))
      raiseShared(a, b, batch);
    return;
  }
  std::vector<Extent> extents;
  extents.reserve(2 * count);
  for (std::size_t i = 0; i < count; i++) {
    const Problem& p = problems[i];
    extents.push_back(inverseExtent(p, i));
    // A converted copy of the updates is the module's own.
    if (!p.updatesCopied) extents.push_back(updatesExtent(p, i));
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  // Only extents that overlap by their bounds can share memory; numpy decides
  // whether they do (padded columns of two arrays may interleave).
  for (std::size_t i = 0; i < extents.size(); i++) {
    for (std::size_t j = i + 1; j < extents.size() && extents[j].begin < extents[i].end; j++) {
      const Extent& a = extents[i];
      const Extent& b = extents[j];
      if ((a.written || b.written) && sharesMemory(a.array, b.array))
        raiseShared(a, b, batch);
    }
  }
}

}  // namespace sm_python
