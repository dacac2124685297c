// update_stack(): many problems of one size in three arrays, checked once
// and run through the kernel's batched entry without the GIL, with the
// outcomes returned as arrays.
#include "Arguments.hpp"
#include "Batch.hpp"
#include "Calls.hpp"
#include "NumpyApi.hpp"
#include "Options.hpp"
#include "Outcomes.hpp"
#include "Stack.hpp"
#include "WithoutGil.hpp"

#include <vector>

namespace sm_python {
namespace {

// Called without the GIL, so it handles plain C++ data only: stackProblem turns the base addresses
// and strides into one record per matrix. Should a vector fail to allocate, the exception passes
// through WithoutGil, which takes the GIL back.
std::vector<SM_Outcome> runStack(const StackArrays& stack, std::int32_t threads) {
  std::vector<SM_Problem> problems(stack.walkers);
  for (std::size_t w = 0; w < stack.walkers; w++) problems[w] = stackProblem(stack, w);
  // One slot per problem at the same index; the kernel writes into this storage, so it must have
  // its full size before the call.
  std::vector<SM_Outcome> outcomes(stack.walkers);
  // Every argument was checked: the outcomes hold each problem's status.
  SM_updateBatch(problems.data(), outcomes.data(), problems.size(), threads);
  return outcomes;
}

// A new 1-D array of `count` values of `type`, and where its values go.
template <typename Value>
py::object newArray(npy_intp count, int type, Value*& values) {
  // The values are uninitialised, so the caller has to fill every entry before Python sees the
  // array.
  PyObject* array = PyArray_SimpleNew(1, &count, type);
  // NumPy has already set the Python error; this carries it through the C++ frames.
  if (array == nullptr) throw py::error_already_set();
  // Points into the array's own storage and is valid only while the array lives.
  values = static_cast<Value*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
  return py::reinterpret_steal<py::object>(array);
}

// Turns the records into one array per field, all indexed by matrix. Creates Python objects, so
// the GIL must be held.
py::object outcomeArrays(const std::vector<SM_Outcome>& outcomes) {
  const auto count = static_cast<npy_intp>(outcomes.size());
  double *value, *sign, *logMagnitude, *significand, *denominator;
  std::int64_t *exponent, *update;
  std::int32_t* status;
  // The tuple keeps the arrays alive while the loop writes through the raw pointers. Its order is
  // what stackOutcomeObject receives, so a field moved here must move there as well.
  py::tuple fields = py::make_tuple(
      newArray(count, NPY_DOUBLE, value), newArray(count, NPY_DOUBLE, sign),
      newArray(count, NPY_DOUBLE, logMagnitude), newArray(count, NPY_DOUBLE, significand),
      newArray(count, NPY_INT64, exponent), newArray(count, NPY_INT32, status),
      newArray(count, NPY_INT64, update), newArray(count, NPY_DOUBLE, denominator));
  for (npy_intp w = 0; w < count; w++) {
    const SM_Outcome& o = outcomes[static_cast<std::size_t>(w)];
    value[w] = o.ratio.value;
    sign[w] = ratioSign(o.ratio);
    logMagnitude[w] = o.ratio.log_magnitude;
    significand[w] = o.ratio.significand;
    exponent[w] = o.ratio.exponent;
    status[w] = o.status;
    const bool brokeDown = o.status == SM_BREAKDOWN;
    // The kernel counts updates from 1 and Python from 0: a break-down at the kernel's update 3 is
    // reported as 2. Without a break-down the entry is -1, which no real index can equal.
    update[w] = brokeDown ? static_cast<std::int64_t>(o.failure.update) - 1 : -1;
    // A denominator of 0.0 does not tell the cases apart, since a break-down may have met exactly
    // 0; status or update does.
    denominator[w] = brokeDown ? o.failure.denominator : 0.0;
  }
  return stackOutcomeObject(fields);
}

}  // namespace

// For the layout asked of inverses, take n = 4 without padding: the swapaxes recipe gives strides
// (128, 8, 32), so the rows of a column are 8 bytes apart, columns 32 and matrices 128.
const char* const kUpdateStackDoc =
    "update_stack(inverses, updates, columns, *, threshold=0.0, threads=0)\n"
    "--\n"
    "\n"
    "Update every matrix of a stack, as update() would one by one, through the\n"
    "kernel's batched entry on `threads` of the library's threads (0: OpenMP's\n"
    "default, OMP_NUM_THREADS or one per processor), and\n"
    "return a StackOutcome: arrays with one entry per matrix (ratios, statuses).\n"
    "\n"
    "inverses   writeable float64 array of shape (W, n, n), matrix w being\n"
    "           inverses[w]; each matrix must have its columns contiguous (strides\n"
    "           (s, 8, 8*n) or padded columns), which is what\n"
    "           np.empty((W, n, n)).swapaxes(1, 2) and\n"
    "           np.linalg.inv(s.swapaxes(1, 2)).swapaxes(1, 2) give; updated in\n"
    "           place, never through a copy. A C-ordered stack is refused.\n"
    "updates    array of shape (W, n, m), updates[w, :, k] being update k of matrix\n"
    "           w, or (W, n) for one update each; converted if it needs to be.\n"
    "columns    integer array of shape (W, m), or (W,) for one update each, in\n"
    "           0 .. n - 1.\n"
    "threshold  as for update(), the same for every matrix.\n"
    "\n"
    "A matrix whose update breaks down (status BREAKDOWN) or whose scratch cannot\n"
    "be obtained (OUT_OF_MEMORY) keeps its inverse and has ratio 1; the others are\n"
    "updated all the same. Each result is bit for bit that of update(), whatever\n"
    "the number of threads. Bad arguments raise TypeError, ValueError or\n"
    "IndexError before anything is computed. The GIL is released while the kernel\n"
    "runs.\n";

// Checks the three arrays as a whole, so the cost in Python calls does not grow with the number of
// matrices as it does in callUpdateBatch.
PyObject* callUpdateStack(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"inverses", "updates", "columns", "threshold", "threads"};
  static const Parameters parameters{"update_stack", names, 5, 3};
  PyObject* values[5];
  if (!sortArguments(parameters, args, nargs, kwnames, values)) return nullptr;
  const double threshold = readThreshold(values[3]);
  const std::int32_t threads = readThreads(values[4]);
  // Holds the array references and the converted column numbers that the kernel's records point
  // to, so it must outlive runStack and be destroyed with the GIL held.
  const StackArrays stack = readStack(values[0], values[1], values[2], threshold);
  std::vector<SM_Outcome> outcomes;
  {
    const WithoutGil released;
    outcomes = runStack(stack, threads);
  }
  // A break-down does not raise here: the caller finds it in the status array.
  return outcomeArrays(outcomes).release().ptr();
}

}  // namespace sm_python
