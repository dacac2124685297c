// The extension module sherman_morrison._core, which the package
// sherman_morrison presents: the kernel's checked entry for numpy arrays,
// one matrix at a time, a list of problems, or a stack in one array, over
// threads, and delayed updates of one inverse. The package's __init__.pyi
// gives the types.
#define SM_PYTHON_IMPORTS_NUMPY
#include "NumpyApi.hpp"

#include <pybind11/pybind11.h>

#include "Delayed.hpp"
#include "Functions.hpp"
#include "Outcomes.hpp"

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
    "inverse is passed. Inverses are in Fortran order (np.linalg.inv(s.T).T gives\n"
    "one), since they are updated in place column by column.\n"
    "\n"
    "A complex128 inverse takes complex updates through the complex entries; a\n"
    "float64 inverse refuses them rather than drop their imaginary parts.\n"
    "\n"
    "update(inverse, updates, columns, *, threshold=0.0) -> DeterminantRatio\n"
    "update_batch(problems, *, threshold=0.0, threads=0) -> list\n"
    "update_stack(inverses, updates, columns, *, threshold=0.0, threads=0) -> StackOutcome\n"
    "DeterminantRatio  the ratio det(S_new) / det(S), a named tuple\n"
    "ComplexDeterminantRatio  the same for a complex inverse, with its phase\n"
    "StackOutcome      update_stack's ratios and statuses, one array per field\n"
    "BreakdownError    a denominator zero or below the threshold (a LinAlgError)\n"
    "vector_build() -> str  the vector instructions the kernel runs with\n";


void importNumpy() {
  if (_import_array() < 0) throw pybind11::error_already_set();
}

}  // namespace
}  // namespace sm_python

PYBIND11_MODULE(_core, module) {
  using namespace sm_python;
  namespace py = pybind11;
  importNumpy();
  py::options options;
  options.disable_function_signatures();  // pybind11's definitions: their docstrings carry them
  module.doc() = kModuleDoc;
  module.attr("__version__") = SM_PYTHON_VERSION;
  defineOutcomeTypes(module);
  defineFunctions(module);
  defineDelayed(module);
}
