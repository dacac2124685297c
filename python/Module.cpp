// The Python module sherman_morrison: the kernel's checked entry for numpy
// arrays, one matrix at a time or a batch over threads. The signatures in
// help() come from the first lines of the docstrings below (and from the
// stub file sherman_morrison.pyi installed beside the module).
#include <pybind11/pybind11.h>

#include <limits>
#include <string>
#include <vector>

#include "Batch.hpp"
#include "Delayed.hpp"
#include "Outcomes.hpp"
#include "Problem.hpp"

namespace sm_python {
namespace {

const char* const kModuleDoc =
    "Update the inverse of a matrix after some of its columns changed, in place and\n"
    "bit for bit as the C library libsherman_morrison does: Sherman-Morrison\n"
    "rank-one corrections applied one at a time, the next update chosen by the\n"
    "largest denominator.\n"
    "\n"
    "Numbers of columns and of updates are 0-based, as numpy indexes arrays:\n"
    "update k, updates[:, k], is added to column columns[k] of the matrix S whose\n"
    "inverse is passed.\n"
    "\n"
    "A complex128 inverse takes complex updates through the complex entries; a\n"
    "float64 inverse refuses them rather than drop their imaginary parts.\n"
    "\n"
    "update(inverse, updates, columns, *, threshold=0.0) -> DeterminantRatio\n"
    "update_batch(problems, *, threshold=0.0, threads=0) -> list\n"
    "DeterminantRatio  the ratio det(S_new) / det(S), a named tuple\n"
    "ComplexDeterminantRatio  the same for a complex inverse, with its phase\n"
    "BreakdownError    a denominator zero or below the threshold (a LinAlgError)\n";

const char* const kUpdateDoc =
    "update(inverse, updates, columns, *, threshold=0.0)\n"
    "--\n"
    "\n"
    "Overwrite `inverse`, the inverse of a matrix S, with the inverse of S after\n"
    "updates[:, k] has been added to its column columns[k], for every k, and return\n"
    "the DeterminantRatio det(S_new) / det(S).\n"
    "\n"
    "inverse    writeable float64 array of shape (n, n) in Fortran order, such as\n"
    "           np.asfortranarray(a, dtype=np.float64), or complex128 for a\n"
    "           complex matrix; updated in place, never through a copy. A block\n"
    "           of rows of a larger Fortran-ordered array (padded columns:\n"
    "           inverse = big[:n, :]) is updated in place too.\n"
    "           Any other array raises ValueError, anything else TypeError.\n"
    "updates    array of shape (n, m), one column per update; converted to float64\n"
    "           (complex128 for a complex inverse) if it needs to be; only read.\n"
    "           Complex updates of a float64 inverse raise TypeError.\n"
    "columns    m integers in 0 .. n - 1: the column of S each update is added to.\n"
    "threshold  a denominator d with |d| < threshold breaks down; 0, the default,\n"
    "           breaks down on d == 0 only. Every denominator is tested.\n"
    "\n"
    "A complex inverse returns a ComplexDeterminantRatio.\n"
    "\n"
    "Raises BreakdownError (with .update and .denominator) at a break-down, the\n"
    "inverse unchanged; ValueError or TypeError for bad arguments, before anything\n"
    "is computed; MemoryError if the kernel's scratch cannot be obtained.\n"
    "The GIL is released while the kernel runs.\n";

const char* const kBatchDoc =
    "update_batch(problems, *, threshold=0.0, threads=0)\n"
    "--\n"
    "\n"
    "Run update(inverse, updates, columns, threshold=threshold) for every\n"
    "(inverse, updates, columns) in `problems`, through the kernel's batched entry\n"
    "on `threads` OpenMP threads (0: the OpenMP default, OMP_NUM_THREADS or one per\n"
    "processor), and return a list with one outcome per problem, in order: its\n"
    "DeterminantRatio, or the BreakdownError or MemoryError it met (that problem's\n"
    "inverse unchanged; the others are updated all the same). Each result is bit\n"
    "for bit that of update(), whatever the number of threads.\n"
    "\n"
    "Every problem is checked before any is computed: a bad argument raises\n"
    "ValueError or TypeError naming the problem, and nothing is updated. No\n"
    "inverse may share memory with another array of the batch.\n"
    "The GIL is released while the kernel runs.\n";

py::object update(const py::handle& inverse, const py::handle& updates, const py::handle& columns,
                  double threshold) {
  std::vector<Problem> problems;
  problems.push_back(readProblem(inverse, updates, columns, threshold, ""));
  rejectSharedMemory(problems);
  Outcome outcome;
  {
    py::gil_scoped_release release;
    outcome = runProblem(problems[0]);
  }
  if (outcome.status == SM_SUCCESS) return ratioObject(problems[0], outcome);
  raiseObject(failureObject(problems[0], outcome, ""));
}

std::vector<Problem> readBatch(const py::handle& batch, double threshold) {
  if (!py::isinstance<py::iterable>(batch))
    throw py::type_error("problems must be a sequence of (inverse, updates, columns) tuples");
  std::vector<Problem> problems;
  for (const py::handle item : py::reinterpret_borrow<py::iterable>(batch)) {
    const std::string context = "problems[" + std::to_string(problems.size()) + "]: ";
    const bool triple =
        (py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) && py::len(item) == 3;
    if (!triple) throw py::type_error(context + "pass a tuple (inverse, updates, columns)");
    const auto fields = py::reinterpret_borrow<py::sequence>(item);
    problems.push_back(readProblem(fields[0], fields[1], fields[2], threshold, context));
  }
  return problems;
}

py::list updateBatch(const py::handle& batch, double threshold, long long threads) {
  if (threads < 0 || threads > std::numeric_limits<std::int32_t>::max())
    throw py::value_error("threads is " + std::to_string(threads) +
                          "; pass 0 (the OpenMP default) or a positive number below 2^31");
  const std::vector<Problem> problems = readBatch(batch, threshold);
  rejectSharedMemory(problems);
  std::vector<Outcome> outcomes;
  {
    py::gil_scoped_release release;
    outcomes = runBatch(problems, static_cast<std::int32_t>(threads));
  }
  py::list results;
  for (std::size_t i = 0; i < problems.size(); i++) {
    const Outcome& outcome = outcomes[i];
    const std::string context = "problems[" + std::to_string(i) + "]: ";
    results.append(outcome.status == SM_SUCCESS ? ratioObject(problems[i], outcome)
                                                : failureObject(problems[i], outcome, context));
  }
  return results;
}

}  // namespace
}  // namespace sm_python

PYBIND11_MODULE(sherman_morrison, module) {
  using namespace sm_python;
  namespace py = pybind11;
  py::options options;
  options.disable_function_signatures();  // the docstrings carry them
  module.doc() = kModuleDoc;
  module.attr("__version__") = SM_PYTHON_VERSION;
  defineOutcomeTypes(module);
  defineDelayed(module);
  module.def("update", &update, kUpdateDoc, py::arg("inverse"), py::arg("updates"),
             py::arg("columns"), py::kw_only(), py::arg("threshold") = 0.0);
  module.def("update_batch", &updateBatch, kBatchDoc, py::arg("problems"), py::kw_only(),
             py::arg("threshold") = 0.0, py::arg("threads") = 0);
}
