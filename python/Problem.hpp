// One update problem as the kernel takes it, read from the Python arguments
// and checked, with the arrays it points into kept alive.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sm_python {

namespace py = pybind11;

// The kernel's 1-based column numbers of one problem. A few updates, the
// common case, are held without a request to the free store.
class ColumnNumbers {
 public:
  void resize(std::size_t count);
  std::uint32_t* data() { return count_ <= kInline ? inline_ : heap_.data(); }
  const std::uint32_t* data() const { return count_ <= kInline ? inline_ : heap_.data(); }
  std::size_t size() const { return count_; }
  std::uint32_t operator[](std::size_t k) const { return data()[k]; }

 private:
  static constexpr std::size_t kInline = 8;
  std::size_t count_ = 0;
  std::uint32_t inline_[kInline] = {};
  std::vector<std::uint32_t> heap_;
};

// The inverse is written in place; the updates may be a converted copy (they
// are only read). A complex problem (a complex128 inverse) has its updates
// in complex128 too, and Slater_inv and Updates point at their values
// interleaved, real part first, with leading dimensions in complex values.
// The arrays are held so that their storage outlives a call that runs
// without the GIL.
struct Problem {
  py::object inverse;
  py::object updates;
  bool updatesCopied = false;
  bool isComplex = false;
  double* Slater_inv = nullptr;
  std::uint32_t Slater_inv_ld = 0;
  std::uint32_t Dim = 0;
  std::uint32_t N_updates = 0;
  const double* Updates = nullptr;
  std::uint32_t Updates_ld = 0;
  ColumnNumbers Updates_index;
  double Threshold = 0.0;

  // The bytes of one value of the inverse and of the updates.
  std::size_t valueBytes() const { return isComplex ? 2 * sizeof(double) : sizeof(double); }
};

// Reads and checks one problem. Raises TypeError, ValueError or IndexError,
// each message beginning with `context` (empty for the single call,
// "problems[3]: " in a batch) and saying what to pass instead.
Problem readProblem(PyObject* inverse, PyObject* updates, PyObject* columns, double threshold,
                    const std::string& context);

// Raises ValueError if any of the `count` problems writes memory that it or
// another problem also reads or writes: the kernel reads the updates while
// it computes and the batch runs problems at the same time. `batch`: the
// problems are those of a batch, and messages number them.
void rejectSharedMemory(const Problem* problems, std::size_t count, bool batch);

}  // namespace sm_python
