// update_batch(): a list of independent problems, each read and checked in
// turn, then all run through the kernel's batched entry without the GIL.
#include "Arguments.hpp"
#include "Batch.hpp"
#include "Calls.hpp"
#include "Options.hpp"
#include "Outcomes.hpp"
#include "Raise.hpp"
#include "WithoutGil.hpp"

#include <vector>

namespace sm_python {
namespace {

// Prefix for messages about one problem, counted from 0 as in Python: contextOf(2) gives
// "problems[2]: ". Reading errors and failed outcomes share it, so both name a problem the same
// way.
std::string contextOf(std::size_t problem) {
  return "problems[" + std::to_string(problem) + "]: ";
}

// Reads the problems in list order and stops at the first bad one by raising, which is why the
// caller can promise that nothing has been updated by then.
std::vector<Problem> readBatch(PyObject* batch, double threshold) {
  // Gives back a list or tuple as it is and copies any other iterable into a new list, so
  // generators are accepted too.
  PyObject* sequence = PySequence_Fast(batch, "");
  if (sequence == nullptr) {
    // The pending Python error is dropped so that the message below, which points to update_stack,
    // takes its place.
    PyErr_Clear();
    raise(PyExc_TypeError, "",
          "problems must be a sequence of (inverse, updates, columns) tuples; for a stack "
          "of inverses in one array, call update_stack");
  }
  // Owns the new reference, so it is released on return and also when a raise below unwinds. The
  // pointers in items are borrowed from it and must not be used after it.
  const auto held = py::reinterpret_steal<py::object>(sequence);
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
  PyObject** items = PySequence_Fast_ITEMS(sequence);
  std::vector<Problem> problems;
  problems.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; i++) {
    // Each pass appends one problem or leaves by raising, so the size here equals i.
    const std::string context = contextOf(problems.size());
    PyObject* item = items[i];
    // Only a tuple or a list passes, because PySequence_Fast_ITEMS below reads their storage
    // directly. A string of three characters is refused although its length is 3.
    const bool triple = (PyTuple_Check(item) || PyList_Check(item)) && PySequence_Size(item) == 3;
    if (!triple) raise(PyExc_TypeError, context, "pass a tuple (inverse, updates, columns)");
    PyObject** fields = PySequence_Fast_ITEMS(item);
    problems.push_back(readProblem(fields[0], fields[1], fields[2], threshold, context));
  }
  return problems;
}

}  // namespace

// The part before "--" becomes the text signature, so a change of parameters in callUpdateBatch
// has to be made here too.
const char* const kUpdateBatchDoc =
    "update_batch(problems, *, threshold=0.0, threads=0)\n"
    "--\n"
    "\n"
    "Run update(inverse, updates, columns, threshold=threshold) for every\n"
    "(inverse, updates, columns) in `problems`, through the kernel's batched entry\n"
    "on `threads` of the library's threads (0: OpenMP's default, OMP_NUM_THREADS or\n"
    "one per processor), and return a list with one outcome per problem, in order: its\n"
    "DeterminantRatio, or the BreakdownError or MemoryError it met (that problem's\n"
    "inverse unchanged; the others are updated all the same). Each result is bit\n"
    "for bit that of update(), whatever the number of threads. Problems may differ\n"
    "in size; for many of one size in one array, update_stack is faster.\n"
    "\n"
    "Every problem is checked before any is computed: a bad argument raises\n"
    "TypeError, ValueError or IndexError naming the problem (problems[i]: ...), and\n"
    "nothing is updated. No inverse may share memory with another array of the\n"
    "batch. The GIL is released while the kernel runs.\n";

// Reads the options first, since readBatch needs the threshold, then every problem, and only then
// checks for shared memory: that check compares arrays across the whole batch and needs them all.
PyObject* callUpdateBatch(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"problems", "threshold", "threads"};
  static const Parameters parameters{"update_batch", names, 3, 1};
  PyObject* values[3];
  if (!sortArguments(parameters, args, nargs, kwnames, values)) return nullptr;
  const double threshold = readThreshold(values[1]);
  const std::int32_t threads = readThreads(values[2]);
  const std::vector<Problem> problems = readBatch(values[0], threshold);
  rejectSharedMemory(problems.data(), problems.size(), true);
  std::vector<Outcome> outcomes;
  {
    // The vector of problems stays alive and unchanged through this scope, as the kernel works on
    // the arrays it refers to.
    const WithoutGil released;
    outcomes = runBatch(problems.data(), problems.size(), threads);
  }
  py::list results(problems.size());
  for (std::size_t i = 0; i < problems.size(); i++) {
    const Outcome& outcome = outcomes[i];
    // A failure is stored in the list, not raised as in callUpdate, so one break-down does not
    // hide the results of the others. outcomes[i] belongs to problems[i].
    results[i] = outcome.status == SM_SUCCESS
                     ? ratioObject(problems[i], outcome)
                     : failureObject(problems[i], outcome, contextOf(i));
  }
  return results.release().ptr();
}

}  // namespace sm_python
