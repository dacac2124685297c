// update(): one matrix, read, checked and updated with the GIL released.
#include "Arguments.hpp"
#include "Batch.hpp"
#include "Calls.hpp"
#include "Options.hpp"
#include "Outcomes.hpp"
#include "Raise.hpp"
#include "WithoutGil.hpp"

namespace sm_python {

// CPython reads the first line, closed by "--" and a blank line, as the text signature that help()
// and inspect.signature show, so its names, order and defaults must agree with callUpdate.
const char* const kUpdateDoc =
    "update(inverse, updates, columns, *, threshold=0.0)\n"
    "--\n"
    "\n"
    "Overwrite `inverse`, the inverse of a matrix S, with the inverse of S after\n"
    "updates[:, k] has been added to its column columns[k], for every k, and return\n"
    "the DeterminantRatio det(S_new) / det(S).\n"
    "\n"
    "inverse    writeable float64 array of shape (n, n) in Fortran order, such as\n"
    "           np.asfortranarray(a, dtype=np.float64) or np.linalg.inv(s.T).T, or\n"
    "           complex128 for a complex matrix; updated in place, never through a\n"
    "           copy. A block of rows of a larger Fortran-ordered array (padded\n"
    "           columns: inverse = big[:n, :]) is updated in place too. Another\n"
    "           dtype raises TypeError, another layout or shape ValueError.\n"
    "updates    array of shape (n, m), one column per update, or (n,) for one\n"
    "           update; converted to float64 if it needs to be (booleans, integers\n"
    "           that float64 holds exactly, floats of up to 64 bits), complex128 for\n"
    "           a complex inverse; only read. Complex updates of a float64 inverse\n"
    "           raise TypeError.\n"
    "columns    m integers in 0 .. n - 1 (one integer for one update): the column\n"
    "           of S each update is added to. Booleans are refused.\n"
    "threshold  a denominator d with |d| < threshold breaks down; 0, the default,\n"
    "           breaks down on d == 0 only. Every denominator is tested.\n"
    "\n"
    "A complex inverse returns a ComplexDeterminantRatio.\n"
    "\n"
    "Raises BreakdownError (with .update and .denominator) at a break-down, the\n"
    "inverse unchanged; TypeError, ValueError or IndexError (a column out of\n"
    "bounds) for bad arguments, before anything is computed; MemoryError if the\n"
    "kernel's scratch cannot be obtained. The GIL is released while the kernel runs.\n";

// Arguments arrive in the fast-call form: positional values first in args, then the values of the
// keywords named in kwnames. Each check comes before runProblem, so a refused call computes
// nothing.
PyObject* callUpdate(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"inverse", "updates", "columns", "threshold"};
  // Four names, the first three being those before the * in the signature. The indexes into values
  // below follow this order.
  static const Parameters parameters{"update", names, 4, 3};
  PyObject* values[4];
  if (!sortArguments(parameters, args, nargs, kwnames, values)) return nullptr;
  const double threshold = readThreshold(values[3]);
  // The problem holds references to arrays it points into (readUpdates stores one in
  // problem.updates). Declared outside the scope below, it outlives the run and drops them with
  // the GIL held.
  const Problem problem = readProblem(values[0], values[1], values[2], threshold, "");
  rejectSharedMemory(&problem, 1, false);
  Outcome outcome;
  {
    // Nothing in this scope may touch a Python object; building the result waits for the closing
    // brace.
    const WithoutGil released;
    outcome = runProblem(problem);
  }
  // release() hands the new reference to the caller; without it the object would be dropped on
  // return.
  if (outcome.status == SM_SUCCESS) return ratioObject(problem, outcome).release().ptr();
  // Leaves by an exception, hence no return after it.
  raiseObject(failureObject(problem, outcome, "").ptr());
}

}  // namespace sm_python
