// Indexes in messages and attributes are 0-based, as everywhere in the
// module: the kernel's update k (1-based) is update k - 1 here.
#include "Outcomes.hpp"

#include <cmath>
#include <complex>
#include <limits>

namespace sm_python {
namespace {

// The types live as long as the interpreter, as the module does.
PyObject* ratioType = nullptr;
// Each of these four pointers is null until its define function runs, and then keeps the strong
// reference that release() hands over. Nothing drops it, so the types stay valid even if the
// module's attribute is deleted or replaced.
PyObject* complexRatioType = nullptr;
PyObject* breakdownType = nullptr;
PyObject* stackOutcomeType = nullptr;

// For a ratio of 6, significand is 0.75 and exponent 3, since 0.75 * 2**3 == 6. The pair still
// holds the ratio when `value` has overflowed to inf or underflowed to 0.0.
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

// Both parts share one exponent: a ratio of -6j has significand -0.75j and exponent 3, with phase
// -pi/2.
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
    "             for a complex inverse)\n"
    "\n"
    "BreakdownError(message, update=None, denominator=None) makes one, for tests\n"
    "and for code that raises it again; both fields are None unless given.\n";

const char* const kStackOutcomeDoc =
    "What update_stack gave, one array per field, each with one entry per matrix\n"
    "of the stack:\n"
    "\n"
    "value, sign, log_magnitude, significand, exponent\n"
    "               the fields of DeterminantRatio: the ratio of each matrix (1 for\n"
    "               a matrix whose update failed: its inverse is unchanged)\n"
    "status         SUCCESS, BREAKDOWN or OUT_OF_MEMORY (int32)\n"
    "update         at a break-down, the 0-based update that broke down; else -1\n"
    "denominator    at a break-down, its denominator; else 0.0\n";

// The fields of a named tuple are descriptors on the class with a writable __doc__, so help() can
// show a text for each one.
void setFieldDoc(const py::object& type, const char* field, const char* doc) {
  type.attr(field).attr("__doc__") = doc;
}

// The order of `fields` is the order of the items in each instance. tupleOf() fills instances by
// position and checks neither names nor count, so a field added or moved here must be added or
// moved in the code that builds the tuple as well.
py::object namedTuple(const char* name, const py::tuple& fields,
                      const char* doc) {
  const py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  // Named after the package: pickle and help() find the types there.
  py::object type = namedtuple(name, fields, py::arg("module") = "sherman_morrison");
  type.attr("__doc__") = doc;
  return type;
}

void defineRatio(py::module_& module) {
  py::object ratio =
      namedTuple("DeterminantRatio",
                 py::make_tuple("value", "sign", "log_magnitude", "significand", "exponent"),
                 kRatioDoc);
  setFieldDoc(ratio, "value", "The ratio as a float.");
  setFieldDoc(ratio, "sign", "1.0 or -1.0, the sign of the ratio (nan if a denominator was nan).");
  setFieldDoc(ratio, "log_magnitude", "log |ratio|, finite for any number of updates.");
  setFieldDoc(ratio, "significand", "0.5 <= |significand| < 1, with the sign of the ratio.");
  setFieldDoc(ratio, "exponent", "ratio == significand * 2**exponent, exactly.");
  module.attr("DeterminantRatio") = ratio;
  // release() gives up ownership without lowering the count; the module's attribute holds a
  // reference of its own.
  ratioType = ratio.release().ptr();
}

// BreakdownError.__init__(self, *args, update=None, denominator=None), as a
// plain built-in function that the class binds as a method.
PyObject* initBreakdown(PyObject* /*unbound*/, PyObject* args, PyObject* kwargs) {
  // `self` arrives as the first item of args, because the class binds this function through an
  // instance method object. The count is 0 only when __init__ is called on the class with no
  // instance.
  const Py_ssize_t count = PyTuple_GET_SIZE(args);
  if (count < 1) {
    PyErr_SetString(PyExc_TypeError, "BreakdownError.__init__() needs the exception");
    return nullptr;
  }
  PyObject* self = PyTuple_GET_ITEM(args, 0);
  // These are borrowed references, to None or to values in kwargs, and need no release: the caller
  // keeps kwargs alive during the call.
  PyObject* update = Py_None;
  PyObject* denominator = Py_None;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  // kwargs is null when no keyword was passed, which leaves both fields None.
  while (kwargs != nullptr && PyDict_Next(kwargs, &position, &key, &value)) {
    if (PyUnicode_CompareWithASCIIString(key, "update") == 0) {
      update = value;
    } else if (PyUnicode_CompareWithASCIIString(key, "denominator") == 0) {
      denominator = value;
    } else {
      PyErr_Format(PyExc_TypeError, "BreakdownError() got an unexpected keyword argument '%U'",
                   key);
      return nullptr;
    }
  }
  // The message, as BaseException.__init__ keeps it.
  PyObject* messages = PyTuple_GetSlice(args, 1, count);
  if (messages == nullptr) return nullptr;
  // The base class's __init__ is not called, so args is set here, without `self`. A single message
  // gives a one-item tuple, which str() then shows as the plain message.
  const int kept = PyObject_SetAttrString(self, "args", messages);
  Py_DECREF(messages);
  // The chain stops at the first failure with its Python error still set, which the null result
  // passes on. Both fields land on the instance and hide the class-level defaults.
  if (kept < 0 || PyObject_SetAttrString(self, "update", update) < 0 ||
      PyObject_SetAttrString(self, "denominator", denominator) < 0)
    return nullptr;
  Py_RETURN_NONE;
}

// Must have static storage, since the function object keeps a pointer to this record. The entry
// takes three arguments although PyCFunction declares two; METH_KEYWORDS makes the interpreter
// pass the third.
PyMethodDef kInitBreakdown = {
    "__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&initBreakdown)),
    METH_VARARGS | METH_KEYWORDS,
    "__init__($self, /, *args, update=None, denominator=None)\n--\n\n"
    "The message as for any exception; the fields None unless given."};

// Builds the class by calling type(name, bases, members), as a Python class statement would, and
// attaches the C __init__ afterwards.
void defineBreakdown(py::module_& module) {
  const py::object linAlgError = py::module_::import("numpy.linalg").attr("LinAlgError");
  py::dict members;
  members["__doc__"] = kBreakdownDoc;
  members["__module__"] = "sherman_morrison";
  // Class-level defaults: an instance made without the fields, or unpickled
  // from an older one, still answers them.
  members["update"] = py::none();
  members["denominator"] = py::none();
  py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
      "BreakdownError", py::make_tuple(linAlgError), members);
  PyObject* function = PyCFunction_NewEx(&kInitBreakdown, nullptr, nullptr);
  if (function == nullptr) throw py::error_already_set();
  const auto held = py::reinterpret_steal<py::object>(function);
  // A built-in function does not bind to an instance when found on a class, so without this
  // wrapper initBreakdown() would not receive `self`.
  PyObject* method = PyInstanceMethod_New(function);
  if (method == nullptr) throw py::error_already_set();
  type.attr("__init__") = py::reinterpret_steal<py::object>(method);
  module.attr("BreakdownError") = type;
  breakdownType = type.release().ptr();
}

// `phase` is the fourth field, which puts significand and exponent at positions 4 and 5 here,
// against 3 and 4 in DeterminantRatio. Code that handles both types should go by field name.
void defineComplexRatio(py::module_& module) {
  py::object ratio = namedTuple(
      "ComplexDeterminantRatio",
      py::make_tuple("value", "sign", "log_magnitude", "phase", "significand", "exponent"),
      kComplexRatioDoc);
  module.attr("ComplexDeterminantRatio") = ratio;
  complexRatioType = ratio.release().ptr();
}

void defineStackOutcome(py::module_& module) {
  py::object type = namedTuple("StackOutcome",
                               py::make_tuple("value", "sign", "log_magnitude", "significand",
                                              "exponent", "status", "update", "denominator"),
                               kStackOutcomeDoc);
  module.attr("StackOutcome") = type;
  stackOutcomeType = type.release().ptr();
}

py::object complexObject(SM_DoubleComplex x) {
  return py::reinterpret_steal<py::object>(PyComplex_FromDoubles(x.real(), x.imag()));
}

// Valid only for an outcome whose status is SM_BREAKDOWN, where the kernel's update number is 1 or
// more; from 0 the subtraction would wrap and index far outside Updates_index. The exception is
// returned, not thrown, so the caller decides whether to raise it or keep it as a result.
py::object breakdownObject(const Problem& problem, const Outcome& outcome,
                           const std::string& context) {
  const std::uint32_t update =
      (problem.isComplex ? outcome.complexFailure.update : outcome.failure.update) - 1;
  // Updates_index holds the kernel's 1-based columns. With Updates_index = {3, 1} and a failure at
  // the kernel's update 2, `update` is 1 and `column` is 0.
  const std::uint32_t column = problem.Updates_index[update] - 1;
  // The explicit py::object gives both branches of the conditional the same type.
  const py::object denominator = problem.isComplex
                                     ? complexObject(outcome.complexFailure.denominator)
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
  return py::handle(breakdownType)(message, py::arg("update") = update,
                                   py::arg("denominator") = denominator);
}

// An instance of the tuple subclass `type` holding `items`, made as
// tuple.__new__ makes it: without the Python-level __new__ of a named
// tuple, which would cost more than the rest of a small update.
py::object tupleOf(PyObject* type, const py::tuple& items) {
  // tp_new expects a tuple of arguments, and tuple.__new__ takes a single iterable, hence a tuple
  // within a tuple. Passing `items` itself would hand over the fields as separate arguments and
  // fail.
  const py::tuple arguments = py::make_tuple(items);
  PyObject* made =
      PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject*>(type), arguments.ptr(), nullptr);
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

}  // namespace

// Must run before the functions below build any object, as they use the type pointers without a
// null test. Module.cpp calls it ahead of defineFunctions() and defineDelayed().
void defineOutcomeTypes(py::module_& module) {
  defineRatio(module);
  defineComplexRatio(module);
  defineBreakdown(module);
  defineStackOutcome(module);
  // Cast to int because pybind11 has no conversion for an enum that was not registered with it. As
  // plain integers they compare directly with the entries of StackOutcome's status array.
  module.attr("SUCCESS") = static_cast<int>(SM_SUCCESS);
  module.attr("BREAKDOWN") = static_cast<int>(SM_BREAKDOWN);
  module.attr("OUT_OF_MEMORY") = static_cast<int>(SM_OUT_OF_MEMORY);
}

// Both tests are false for NaN, which thus gives NaN and not a sign. Delayed.cpp repeats this rule
// for its own ratios.
double ratioSign(const SM_DeterminantRatio& r) {
  return r.significand > 0.0   ? 1.0
         : r.significand < 0.0 ? -1.0
                               : std::numeric_limits<double>::quiet_NaN();
}

py::object ratioObject(const Problem& problem, const Outcome& outcome) {
  if (problem.isComplex) {
    const SM_ComplexDeterminantRatio& r = outcome.complexRatio;
    // The sign is rebuilt from the phase as cos + i sin, so it has magnitude 1 up to rounding
    // whatever the size of the ratio: phase 0 gives 1, phase pi/2 gives 1j.
    const SM_DoubleComplex sign = std::polar(1.0, r.phase);
    return tupleOf(complexRatioType,
                   py::make_tuple(complexObject(r.value), complexObject(sign), r.log_magnitude,
                                  r.phase, complexObject(r.significand), r.exponent));
  }
  const SM_DeterminantRatio& r = outcome.ratio;
  // The items must follow the field order set in defineRatio().
  return tupleOf(ratioType, py::make_tuple(r.value, ratioSign(r), r.log_magnitude,
                                           r.significand, r.exponent));
}

// Turns a failed outcome into an exception object and leaves raising it to the caller. Test the
// status first: a successful outcome has no case of its own and would come back as a RuntimeError.
py::object failureObject(const Problem& problem, const Outcome& outcome,
                         const std::string& context) {
  switch (outcome.status) {
    case SM_BREAKDOWN:
      return breakdownObject(problem, outcome, context);
    case SM_OUT_OF_MEMORY:
      return py::handle(PyExc_MemoryError)(
          context + "the kernel's scratch could not be obtained; the inverse is unchanged");
    case SM_INVALID_ARGUMENT:  // not met: every argument is checked before the call
      return py::handle(PyExc_ValueError)(
          context + "the kernel refused argument " +
          std::to_string(problem.isComplex ? outcome.complexFailure.argument
                                           : outcome.failure.argument));
    default:
      return py::handle(PyExc_RuntimeError)(context + SM_statusText(outcome.status));
  }
}

// `fields` must hold the eight arrays in the order given in defineStackOutcome(); a missing one
// would go unnoticed here and show only when a field is read.
py::object stackOutcomeObject(const py::tuple& fields) { return tupleOf(stackOutcomeType, fields); }

}  // namespace sm_python
