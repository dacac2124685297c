#include "Functions.hpp"

#include <array>
#include <new>

#include "Calls.hpp"
#include "sherman_morrison.h"

namespace sm_python {
namespace {

namespace py = pybind11;

// The outer frame of a call: a C++ exception becomes the Python error it
// carries, and nothing else leaves towards the interpreter.
template <PyObject* (*call)(PyObject* const*, Py_ssize_t, PyObject*)>
PyObject* guarded(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) noexcept {
  try {
    return call(args, nargs, kwnames);
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

template <PyObject* (*call)(PyObject* const*, Py_ssize_t, PyObject*)>
PyMethodDef definition(const char* name, const char* doc) {
  using Fast = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
  const Fast entry = &guarded<call>;
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

const char* const kVectorBuildDoc =
    "vector_build()\n"
    "--\n"
    "\n"
    "The build of the kernel's vector loops in use: \"avx512\", \"avx\", \"baseline\"\n"
    "(SSE2) or \"plain\" (no vector instructions). The widest the processor and\n"
    "the operating system have, or the one the environment variable\n"
    "SM_VECTOR_BUILD names where they have it, read once. Every build gives the\n"
    "same results, bit for bit.";

PyObject* vectorBuild(PyObject* /*module*/, PyObject* /*unused*/) noexcept {
  return PyUnicode_FromString(SM_vectorBuild());
}

// The definitions must outlive the functions made from them: the module's
// lifetime, which is the interpreter's.
std::array<PyMethodDef, 4>& definitions() {
  static std::array<PyMethodDef, 4> table = {
      definition<callUpdate>("update", kUpdateDoc),
      definition<callUpdateBatch>("update_batch", kUpdateBatchDoc),
      definition<callUpdateStack>("update_stack", kUpdateStackDoc),
      PyMethodDef{"vector_build", vectorBuild, METH_NOARGS, kVectorBuildDoc},
  };
  return table;
}

}  // namespace

void defineFunctions(py::module_& module) {
  // Named after the package, where users find them.
  const py::str package("sherman_morrison");
  for (PyMethodDef& definition : definitions()) {
    PyObject* function = PyCFunction_NewEx(&definition, module.ptr(), package.ptr());
    if (function == nullptr) throw py::error_already_set();
    module.add_object(definition.ml_name, py::reinterpret_steal<py::object>(function));
  }
}

}  // namespace sm_python
