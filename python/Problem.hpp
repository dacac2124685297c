// One update problem as the kernel takes it, read from the Python arguments
// and checked, with the arrays it points into kept alive.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sm_python {

namespace py = pybind11;

// The inverse is written in place; the updates may be a converted copy (they
// are only read); the columns are already 1-based, as the kernel numbers
// them. A complex problem (a complex128 inverse) has its updates in
// complex128 too, and Slater_inv and Updates point at their values
// interleaved, real part first, with leading dimensions in complex values. The arrays are held so that their storage outlives a call that runs
// without the GIL.
struct Problem {
  py::array inverse;
  py::array updates;
  double* Slater_inv = nullptr;
  std::uint32_t Slater_inv_ld = 0;
  std::uint32_t Dim = 0;
  std::uint32_t N_updates = 0;
  const double* Updates = nullptr;
  std::uint32_t Updates_ld = 0;
  std::vector<std::uint32_t> Updates_index;
  double Threshold = 0.0;
  bool isComplex = false;
};

// Reads and checks one problem. Raises ValueError or TypeError, each message
// beginning with `context` (empty for the single call, "problem 3: " in a
// batch) and saying what to pass instead.
Problem readProblem(const py::handle& inverse, const py::handle& updates, const py::handle& columns,
                    double threshold, const std::string& context);

// Raises ValueError if any problem writes memory that it or another problem
// also reads or writes: the kernel reads the updates while it computes and
// the batch runs problems at the same time.
void rejectSharedMemory(const std::vector<Problem>& problems);

}  // namespace sm_python
