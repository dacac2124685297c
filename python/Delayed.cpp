// Delayed updates of one inverse for Python: the object owns its storage,
// obtained once when it is made, and its own copy of the inverse. Column
// numbers and move numbers are 0-based, as everywhere in the module. The GIL
// is released while the kernel applies the moves; a second thread that
// calls the same object meanwhile gets RuntimeError instead of a race.
#include "Delayed.hpp"

#include <pybind11/numpy.h>
#include <sherman_morrison.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "Outcomes.hpp"

namespace sm_python {
namespace {

namespace py = pybind11;

// The delay counts accepted moves, not proposals. With delay=2, the first accept() leaves one move
// pending and returns None, and the second applies both and returns their joint ratio.
const char* const kClassDoc =
    "Delayed(inverse, delay, *, threshold=0.0)\n"
    "--\n"
    "\n"
    "Delayed updates of one inverse, for a walker that moves one column at a time:\n"
    "propose() gives a move's determinant ratio against the current matrix (the\n"
    "accepted moves not yet applied included), accept() keeps the move last\n"
    "proposed, and the accepted moves are applied together as one update once\n"
    "`delay` of them are pending, or by apply(). The applied inverse is bit for bit\n"
    "that of update() with the pending moves in the order they were accepted.\n"
    "\n"
    "inverse    a float64 array of shape (n, n), copied: the object keeps its own.\n"
    "delay      the number of moves pending at most, 1 or more.\n"
    "threshold  a ratio or denominator d with |d| < threshold breaks down (0: only\n"
    "           d == 0), for the proposals and for every denominator of the\n"
    "           application.\n"
    "\n"
    "A proposal's ratio is (1 + r.u) - a.(M^-1 g) by the Woodbury identity on the\n"
    "rows of the moved columns, O(n k + k^2) for k moves pending; with none pending\n"
    "it is update()'s bit for bit, otherwise it agrees with the ratio of the\n"
    "application to a few rounding errors (see sherman_morrison.h). A column moved\n"
    "again while its move is pending stays two updates of that column.\n";

// The text up to "--" is the signature that CPython splits off a built-in function's docstring.
// Module.cpp switches off the signatures pybind11 would write, so keep this line in step by hand
// with the name and the py::arg names in defineDelayed().
const char* const kProposeDoc =
    "propose(column, update) -> DeterminantRatio\n"
    "--\n"
    "\n"
    "The determinant ratio of adding `update` (n values) to column `column` (0-based)\n"
    "of the current matrix. Raises BreakdownError (.update: the place the move would\n"
    "take among the pending ones) when the ratio is zero or below the threshold.\n"
    "Nothing but the proposal changes; a later proposal replaces it.\n";

const char* const kAcceptDoc =
    "accept() -> DeterminantRatio | None\n"
    "--\n"
    "\n"
    "Accept the move last proposed. When `delay` moves are then pending they are\n"
    "applied and the application's DeterminantRatio is returned, else None. Raises\n"
    "BreakdownError (.update: the 0-based pending move at fault) when the\n"
    "application breaks down, the inverse and the pending moves kept; ValueError\n"
    "when no move is proposed.\n";

const char* const kApplyDoc =
    "apply() -> DeterminantRatio\n"
    "--\n"
    "\n"
    "Apply the pending moves as one update and return its DeterminantRatio (1 with\n"
    "none pending). Raises BreakdownError as accept() does.\n";

const char* const kDiscardDoc =
    "discard() -> None\n"
    "--\n"
    "\n"
    "Forget the pending moves and the proposal: back to the inverse last applied.\n";

// The module's DeterminantRatio of a ratio, its sign as numpy.linalg.slogdet
// gives it.
py::object ratioObject(const SM_DeterminantRatio& r) {
  // Comparisons with NaN are false, so a NaN significand falls through both tests and gives a NaN
  // sign, while -0.75 gives -1.0. ratioSign() in Outcomes.cpp follows the same rule, and the two
  // must agree.
  const double sign = r.significand > 0.0   ? 1.0
                      : r.significand < 0.0 ? -1.0
                                            : std::numeric_limits<double>::quiet_NaN();
  // The values go by position, so their order must stay that of the fields in defineRatio().
  return py::module_::import("sherman_morrison")
      .attr("DeterminantRatio")(r.value, sign, r.log_magnitude, r.significand, r.exponent);
}

// Carries the pending moves from call to call in the kernel's state behind delayed_. A move enters
// by propose() and then accept(); apply() and reading `inverse` apply whatever is pending before
// the delay is reached. An application that breaks down keeps its moves, so once `delay` of them
// are held, propose() refuses new ones until they are gone.
class Delayed {
 public:
  Delayed(const py::handle& inverse, long long delay, double threshold) {
    const py::module_ numpy = py::module_::import("numpy");
    // Converts type and layout only where needed, so `a` may be the caller's own array. Fortran
    // order makes the columns contiguous, which lets n_ serve as the leading dimension below.
    const auto a = py::reinterpret_borrow<py::array>(
        numpy.attr("asfortranarray")(inverse, py::arg("dtype") = numpy.attr("float64")));
    if (a.ndim() != 2 || a.shape(0) != a.shape(1))
      throw py::value_error("inverse has shape " + py::str(a.attr("shape")).cast<std::string>() +
                            "; pass a float64 array of shape (n, n)");
    // Tested as long long, before the narrowing to 32 bits, where 2^32 + 1 would turn into 1.
    if (delay < 1 || delay > (1 << 26))
      throw py::value_error("delay is " + std::to_string(delay) + "; pass 1 .. 2^26");
    // The negated comparison refuses NaN too, since NaN >= 0.0 is false.
    if (!(threshold >= 0.0))
      throw py::value_error("threshold is " + py::repr(py::float_(threshold)).cast<std::string>() +
                            "; pass 0 or more");
    // 65535 * 65535 = 4294836225 still fits in 32 bits, while 65536 * 65536 is exactly 2^32.
    if (a.shape(0) > 65535) throw py::value_error("inverse is too large: n * n must fit in 32 bits");
    n_ = static_cast<std::uint32_t>(a.shape(0));
    const std::size_t bytes = SM_delayedSize(n_, static_cast<std::uint32_t>(delay));
    if (bytes == 0) throw py::value_error("n * delay must fit in 32 bits");
    storage_.reset(new unsigned char[bytes]);
    SM_Failure failure{};
    // n_ is passed twice, as the order and as the leading dimension. On success delayed_ is set
    // and works within storage_.
    if (SM_delayedStart(storage_.get(), bytes, static_cast<const double*>(a.data()), n_, n_,
                        static_cast<std::uint32_t>(delay), threshold, &delayed_,
                        &failure) != SM_SUCCESS)
      throw py::value_error("the kernel refused argument " + std::to_string(failure.argument));
    threshold_ = threshold;
    delay_ = static_cast<std::uint32_t>(delay);
  }

  py::object propose(long long column, const py::handle& update) {
    // The GIL is held throughout this call, yet the mark is needed: another thread may be inside
    // accept() or apply() with the GIL released, and converting `update` below can run Python code
    // that calls this object again.
    const Busy busy(*this);
    if (column < 0 || column >= n_)
      throw py::value_error("column " + std::to_string(column) + " is outside 0 .. n - 1 for n = " +
                            std::to_string(n_));
    // c_style gives contiguous values, so u.data() can be read as n doubles in a row. A failed
    // conversion yields an empty object, hence the !u test before its shape is read.
    const auto u = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(update);
    if (!u || u.ndim() != 1 || u.shape(0) != n_)
      throw py::value_error("update must be n = " + std::to_string(n_) + " float64 values");
    if (SM_delayedPending(delayed_) == delay_)
      throw py::value_error("delay moves are pending after a break-down: discard() them first");
    SM_DeterminantRatio ratio;
    SM_Failure failure;
    // The kernel numbers columns from 1, so column 0 is passed as 1.
    const SM_Status status = SM_delayedPropose(delayed_, static_cast<std::uint32_t>(column) + 1,
                                               u.data(), &ratio, &failure);
    // The move is not in the list yet, so its 0-based place is the present count: with 2 pending,
    // .update is 2.
    if (status == SM_BREAKDOWN)
      raiseBreakdown("the proposed move's ratio", failure, SM_delayedPending(delayed_));
    return ratioObject(ratio);
  }

  py::object accept() {
    const Busy busy(*this);
    SM_DeterminantRatio ratio{};
    SM_Failure failure;
    // Read before the call, because an application inside SM_delayedAccept() changes the count.
    const std::uint32_t before = SM_delayedPending(delayed_);
    SM_Status status;
    {
      // The block ends before the status is examined, since raising errors and building objects
      // need the GIL. `busy` outlives the block, so its mark is also cleared with the GIL held.
      py::gil_scoped_release release;
      status = SM_delayedAccept(delayed_, &ratio, &failure);
    }
    if (status == SM_INVALID_ARGUMENT)
      throw py::value_error("no move is proposed: propose() one first");
    if (status == SM_BREAKDOWN) raiseApplication(failure);
    // With delay 3 and 2 moves pending before, 2 + 1 == 3: this accept applied them all and has a
    // ratio to return. With 0 or 1 before, the move was only stored.
    if (before + 1 == delay_) return ratioObject(ratio);
    return py::none();
  }

  py::object apply() {
    const Busy busy(*this);
    return ratioObject(applied());
  }

  py::array inverse() {
    const Busy busy(*this);
    // Reading the property therefore changes the object's state and can raise BreakdownError; the
    // ratio is dropped.
    applied();
    const double* held = nullptr;
    SM_delayedInverse(delayed_, &held, nullptr);
    py::array_t<double, py::array::f_style> copy({n_, n_});
    // The product starts from sizeof, a size_t, so n_ * n_ is never formed in 32 bits. Copying one
    // block relies on the held columns being n values apart.
    std::memcpy(copy.mutable_data(), held, sizeof(double) * n_ * n_);
    return copy;
  }

  std::uint32_t pending() const { return SM_delayedPending(delayed_); }
  std::uint32_t order() const { return n_; }
  std::uint32_t delay() const { return delay_; }
  double threshold() const { return threshold_; }
  void discard() {
    const Busy busy(*this);
    SM_delayedDiscard(delayed_);
  }

 private:
  // Marks the object in use while a call runs, the GIL released or not.
  class Busy {
   public:
    // The test and the set both run under the GIL, so a plain bool is enough. When this throws,
    // the destructor does not run, and the mark of the call in progress stays.
    explicit Busy(Delayed& d) : d_(d) {
      if (d_.busy_) throw std::runtime_error("Delayed is in use by another thread");
      d_.busy_ = true;
    }
    ~Busy() { d_.busy_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    Delayed& d_;
  };

  // Shared by apply() and inverse(); the caller must already hold a Busy, because the GIL is
  // released here.
  SM_DeterminantRatio applied() {
    SM_DeterminantRatio ratio{};
    SM_Failure failure;
    SM_Status status;
    {
      py::gil_scoped_release release;
      status = SM_delayedApply(delayed_, &ratio, &failure);
    }
    if (status == SM_BREAKDOWN) raiseApplication(failure);
    return ratio;
  }

  [[noreturn]] void raiseApplication(const SM_Failure& failure) {
    // failure.update is 1-based: 3 names pending move 2.
    raiseBreakdown("the denominator of pending move " + std::to_string(failure.update - 1), failure,
                   failure.update - 1);
  }

  // Needs the GIL. `update` comes separately from `failure` because a refused proposal takes its
  // number from the pending count, not from the kernel's record.
  [[noreturn]] void raiseBreakdown(const std::string& what, const SM_Failure& failure,
                                   std::uint32_t update) {
    const py::object denominator = py::float_(failure.denominator);
    const std::string rule =
        threshold_ > 0.0 ? "below the threshold " + py::repr(py::float_(threshold_)).cast<std::string>()
                         : "zero";
    const py::object type = py::module_::import("sherman_morrison").attr("BreakdownError");
    py::object exception = type("break-down: " + what + ", " +
                                py::repr(denominator).cast<std::string>() + ", is " + rule +
                                "; the inverse and the pending moves are unchanged");
    exception.attr("update") = update;
    exception.attr("denominator") = denominator;
    raiseObject(exception);
  }

  // Backs delayed_, which has no release call of its own, so this memory must stay in place as
  // long as delayed_ is used.
  std::unique_ptr<unsigned char[]> storage_;
  SM_Delayed* delayed_ = nullptr;
  std::uint32_t n_ = 0, delay_ = 0;
  double threshold_ = 0.0;
  bool busy_ = false;
};

}  // namespace

void defineDelayed(py::module_& module) {
  // kw_only() matches the * in the class docstring: a threshold given as a third positional
  // argument is a TypeError.
  py::class_<Delayed>(module, "Delayed", kClassDoc)
      .def(py::init<const py::handle&, long long, double>(), py::arg("inverse"), py::arg("delay"),
           py::kw_only(), py::arg("threshold") = 0.0)
      .def("propose", &Delayed::propose, kProposeDoc, py::arg("column"), py::arg("update"))
      .def("accept", &Delayed::accept, kAcceptDoc)
      .def("apply", &Delayed::apply, kApplyDoc)
      .def("discard", &Delayed::discard, kDiscardDoc)
      .def_property_readonly("inverse", &Delayed::inverse,
                             "A copy of the current inverse (n, n), Fortran order: the pending "
                             "moves are applied first.")
      .def_property_readonly("pending", &Delayed::pending,
                             "The number of moves accepted and not yet applied.")
      .def_property_readonly("order", &Delayed::order, "n, the order of the inverse.")
      .def_property_readonly("delay", &Delayed::delay, "The number of moves pending at most.")
      .def_property_readonly("threshold", &Delayed::threshold, "The break-down threshold.");
}

}  // namespace sm_python
