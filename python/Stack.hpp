// A stack of problems of one size held in three arrays: inverses (W, n, n),
// updates (W, n, m) and columns (W, m), read and checked once for the whole
// stack.
#pragma once

#include <pybind11/pybind11.h>

#include <sherman_morrison.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sm_python {

namespace py = pybind11;

// Where matrix w of the stack starts is base + w * stride (bytes); within a
// matrix, columns are ld values apart and each is contiguous.
struct StackArrays {
  py::object inverses;
  py::object updates;
  bool updatesCopied = false;
  std::size_t walkers = 0;
  std::uint32_t n = 0;
  std::uint32_t m = 0;
  char* inverseBase = nullptr;
  std::ptrdiff_t inverseStride = 0;
  std::uint32_t inverseLd = 0;
  const char* updatesBase = nullptr;
  std::ptrdiff_t updatesStride = 0;
  std::uint32_t updatesLd = 0;
  std::vector<std::uint32_t> columns;  // walkers rows of m 1-based numbers
  double threshold = 0.0;
};

// Reads and checks the stack. Raises TypeError, ValueError or IndexError
// with a message that says what to pass instead; the arrays are untouched.
StackArrays readStack(PyObject* inverses, PyObject* updates, PyObject* columns, double threshold);

// Problem w of the stack, as the kernel's batched entry takes it.
SM_Problem stackProblem(const StackArrays& stack, std::size_t w);

}  // namespace sm_python
