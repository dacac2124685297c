// Indexes in messages and attributes are 0-based, as everywhere in the
// module: the kernel's update k (1-based) is update k - 1 here.
#include "Outcomes.hpp"

#include <cmath>
#include <complex>
#include <limits>

namespace sm_python {
namespace {

// Both types live as long as the interpreter, as the module does.
PyObject* ratioType = nullptr;
PyObject* complexRatioType = nullptr;
PyObject* breakdownType = nullptr;

const char* const kRatioDoc =
    "The ratio det(S_new) / det(S) of the updated matrix to the old one: the product\n"
    "of the denominators in the order the updates were applied.\n"
    "\n"
    "value          the ratio as a float (inf or 0.0 where it leaves the range of\n"
    "               floats; the exact left-to-right product where it stays in it)\n"
    "sign           1.0 or -1.0 (nan when a denominator was nan), as\n"
    "               numpy.linalg.slogdet gives it\n"
    "log_magnitude  log |ratio|, finite for any number of updates\n"
    "significand    the ratio's significand, 0.5 <= |significand| < 1, signed\n"
    "exponent       an int: ratio == significand * 2**exponent exactly\n";

const char* const kComplexRatioDoc =
    "The ratio det(S_new) / det(S) of a complex update: the product of the\n"
    "denominators in the order the updates were applied.\n"
    "\n"
    "value          the ratio as a complex (parts inf or 0.0 where it leaves the\n"
    "               range of floats)\n"
    "sign           ratio / |ratio|, a complex of magnitude 1, as\n"
    "               numpy.linalg.slogdet gives it\n"
    "log_magnitude  log |ratio|, finite for any number of updates\n"
    "phase          the argument of the ratio, in [-pi, pi]\n"
    "significand    a complex whose larger part in magnitude is in [0.5, 1)\n"
    "exponent       an int: ratio == significand * 2**exponent exactly\n";

const char* const kBreakdownDoc =
    "An update broke down: its Sherman-Morrison denominator was zero, or below the\n"
    "threshold in magnitude. The inverse passed is unchanged.\n"
    "\n"
    "update       the 0-based number of the update (the column of `updates`)\n"
    "denominator  its denominator, 1 + (S^-1 u)[c], when it was chosen (a complex\n"
    "             for a complex inverse)\n";

void setFieldDoc(const py::object& type, const char* field, const char* doc) {
  type.attr(field).attr("__doc__") = doc;
}

py::object breakdownObject(const Problem& problem, const Outcome& outcome,
                           const std::string& context) {
  const std::uint32_t update =
      (problem.isComplex ? outcome.complexFailure.update : outcome.failure.update) - 1;
  const std::uint32_t column = problem.Updates_index[update] - 1;
  const SM_DoubleComplex d = outcome.complexFailure.denominator;
  const py::object denominator =
      problem.isComplex
          ? py::reinterpret_steal<py::object>(PyComplex_FromDoubles(d.real(), d.imag()))
          : py::object(py::float_(outcome.failure.denominator));
  const std::string rule = problem.Threshold > 0.0
                               ? "below the threshold " +
                                     py::repr(py::float_(problem.Threshold)).cast<std::string>() +
                                     " in magnitude"
                               : "zero";
  const std::string message = context + "break-down at update " + std::to_string(update) +
                              " (added to column " + std::to_string(column) +
                              "): its denominator " + py::repr(denominator).cast<std::string>() +
                              " is " + rule + "; the inverse is unchanged";
  py::object exception = py::reinterpret_borrow<py::object>(breakdownType)(message);
  exception.attr("update") = update;
  exception.attr("denominator") = denominator;
  return exception;
}

}  // namespace

void defineOutcomeTypes(py::module_& module) {
  const py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  py::object ratio =
      namedtuple("DeterminantRatio",
                 py::make_tuple("value", "sign", "log_magnitude", "significand", "exponent"),
                 py::arg("module") = module.attr("__name__"));
  ratio.attr("__doc__") = kRatioDoc;
  setFieldDoc(ratio, "value", "The ratio as a float.");
  setFieldDoc(ratio, "sign", "1.0 or -1.0, the sign of the ratio (nan if a denominator was nan).");
  setFieldDoc(ratio, "log_magnitude", "log |ratio|, finite for any number of updates.");
  setFieldDoc(ratio, "significand", "0.5 <= |significand| < 1, with the sign of the ratio.");
  setFieldDoc(ratio, "exponent", "ratio == significand * 2**exponent, exactly.");
  module.attr("DeterminantRatio") = ratio;
  ratioType = ratio.release().ptr();

  py::object complexRatio = namedtuple(
      "ComplexDeterminantRatio",
      py::make_tuple("value", "sign", "log_magnitude", "phase", "significand", "exponent"),
      py::arg("module") = module.attr("__name__"));
  complexRatio.attr("__doc__") = kComplexRatioDoc;
  module.attr("ComplexDeterminantRatio") = complexRatio;
  complexRatioType = complexRatio.release().ptr();

  const py::object linAlgError = py::module_::import("numpy.linalg").attr("LinAlgError");
  const std::string name = module.attr("__name__").cast<std::string>() + ".BreakdownError";
  breakdownType =
      PyErr_NewExceptionWithDoc(name.c_str(), kBreakdownDoc, linAlgError.ptr(), nullptr);
  if (breakdownType == nullptr) throw py::error_already_set();
  module.attr("BreakdownError") = py::reinterpret_borrow<py::object>(breakdownType);
}

namespace {

py::object complexObject(SM_DoubleComplex x) {
  return py::reinterpret_steal<py::object>(PyComplex_FromDoubles(x.real(), x.imag()));
}

py::object complexRatioObject(const SM_ComplexDeterminantRatio& r) {
  const SM_DoubleComplex sign = std::polar(1.0, r.phase);
  return py::reinterpret_borrow<py::object>(complexRatioType)(
      complexObject(r.value), complexObject(sign), r.log_magnitude, r.phase,
      complexObject(r.significand), r.exponent);
}

py::object realRatioObject(const SM_DeterminantRatio& r) {
  const double sign = r.significand > 0.0   ? 1.0
                      : r.significand < 0.0 ? -1.0
                                            : std::numeric_limits<double>::quiet_NaN();
  return py::reinterpret_borrow<py::object>(ratioType)(r.value, sign, r.log_magnitude,
                                                       r.significand, r.exponent);
}

}  // namespace

py::object ratioObject(const Problem& problem, const Outcome& outcome) {
  return problem.isComplex ? complexRatioObject(outcome.complexRatio)
                           : realRatioObject(outcome.ratio);
}

py::object failureObject(const Problem& problem, const Outcome& outcome,
                         const std::string& context) {
  switch (outcome.status) {
    case SM_BREAKDOWN:
      return breakdownObject(problem, outcome, context);
    case SM_OUT_OF_MEMORY:
      return py::reinterpret_borrow<py::object>(PyExc_MemoryError)(
          context + "the kernel's scratch could not be obtained; the inverse is unchanged");
    case SM_INVALID_ARGUMENT:  // not met: every argument is checked before the call
      return py::reinterpret_borrow<py::object>(PyExc_ValueError)(
          context + "the kernel refused argument " +
          std::to_string(problem.isComplex ? outcome.complexFailure.argument
                                           : outcome.failure.argument));
    default:
      return py::reinterpret_borrow<py::object>(PyExc_RuntimeError)(context +
                                                                    SM_statusText(outcome.status));
  }
}

void raiseObject(const py::object& exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace sm_python
