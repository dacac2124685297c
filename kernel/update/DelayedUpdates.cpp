// Delayed updates of one inverse: the proposals' ratios by Woodbury on the
// rows of the updated columns, the bordered inverse of the small matrix M,
// and the application as one update of the kernel.
#include "DelayedUpdates.hpp"

#include <emmintrin.h>

#include <cstring>
#include <new>

#include "ScratchBlock.hpp"

namespace sm_kernel {
namespace {

// Hands out the parts of the block one after the other, each on a line of
// its own; counting from address 0 it measures the block.
class Carver {
 public:
  explicit Carver(std::uintptr_t start) : next_(start) {}
  template <typename T>
  T* take(std::size_t count) {
    T* part = reinterpret_cast<T*>(next_);
    next_ += (count * sizeof(T) + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment;
    return part;
  }
  std::uintptr_t end() const { return next_; }

 private:
  std::uintptr_t next_;
};

std::uintptr_t lineAbove(const void* address) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  return (at + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment;
}

// x . y over n values, in eight sums side by side (four registers of two),
// added pairwise at the end. A proposal's ratio is not the kernel's sum in
// any case (see DelayedUpdates.hpp), so its products need not run in
// ascending order; this order is fixed all the same, so that the ratios do
// not change from one build to another.
double dot(const double* x, const double* y, std::uint32_t n) {
  __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  std::uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
    s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(x + i + 2), _mm_loadu_pd(y + i + 2)));
    s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(x + i + 4), _mm_loadu_pd(y + i + 4)));
    s3 = _mm_add_pd(s3, _mm_mul_pd(_mm_loadu_pd(x + i + 6), _mm_loadu_pd(y + i + 6)));
  }
  const __m128d pairs = _mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3));
  double lanes[2];
  _mm_storeu_pd(lanes, pairs);
  double sum = lanes[0] + lanes[1];
  for (; i < n; i++) sum = sum + x[i] * y[i];
  return sum;
}

}  // namespace

// The parts of the block after the object, in this order.
struct DelayedUpdates::Layout {
  double* inverse;         // n x n, columns n apart: B, the inverse last applied
  double* updates;         // n x (delay + 1): u_j of pending move j; slot `pending` the proposal's
  double* rows;            // (delay + 1) x n: R_j, row c_j of B, likewise
  std::uint32_t* columns;  // delay + 1: c_j, 1-based
  double* mInverse;        // delay x delay, rows `delay` apart: M^-1 of the pending moves
  double* a;               // delay + 1: the proposal's r . u_j, then 1 + r . u
  double* g;               // delay: the proposal's R_i . u
  double* x;               // delay: M^-1 g
  double* y;               // delay: a^T M^-1, when a move is accepted
  void* workspace;         // the kernel's scratch for `delay` updates
};

namespace {

struct Arranged {
  DelayedUpdates* object;
  std::uintptr_t end;
};

}  // namespace

std::size_t DelayedUpdates::bytesFor(std::uint32_t n, std::uint32_t delay) {
  Carver measure(0);
  measure.take<DelayedUpdates>(1);
  const std::size_t slots = std::size_t{delay} + 1;
  measure.take<double>(std::size_t{n} * n);
  measure.take<double>(std::size_t{n} * slots);
  measure.take<double>(std::size_t{n} * slots);
  measure.take<std::uint32_t>(slots);
  measure.take<double>(std::size_t{delay} * delay);
  measure.take<double>(slots);
  measure.take<double>(delay);
  measure.take<double>(delay);
  measure.take<double>(delay);
  measure.take<unsigned char>(scratchBytes(n, delay));
  return measure.end() + kScratchAlignment - 1;
}

DelayedUpdates::Layout DelayedUpdates::parts() const {
  Carver carver(reinterpret_cast<std::uintptr_t>(this));
  carver.take<DelayedUpdates>(1);
  const std::size_t slots = std::size_t{delay_} + 1;
  Layout layout;
  layout.inverse = carver.take<double>(std::size_t{n_} * n_);
  layout.updates = carver.take<double>(std::size_t{n_} * slots);
  layout.rows = carver.take<double>(std::size_t{n_} * slots);
  layout.columns = carver.take<std::uint32_t>(slots);
  layout.mInverse = carver.take<double>(std::size_t{delay_} * delay_);
  layout.a = carver.take<double>(slots);
  layout.g = carver.take<double>(delay_);
  layout.x = carver.take<double>(delay_);
  layout.y = carver.take<double>(delay_);
  layout.workspace = carver.take<unsigned char>(scratchBytes(n_, delay_));
  return layout;
}

DelayedUpdates* DelayedUpdates::start(void* storage, const double* Slater_inv,
                                      std::size_t Slater_inv_ld, std::uint32_t n,
                                      std::uint32_t delay, double threshold) {
  DelayedUpdates* object = new (reinterpret_cast<void*>(lineAbove(storage))) DelayedUpdates;
  object->n_ = n;
  object->delay_ = delay;
  object->threshold_ = threshold;
  double* inverse = object->parts().inverse;
  for (std::uint32_t j = 0; j < n; j++)
    std::memcpy(inverse + std::size_t{j} * n, Slater_inv + j * Slater_inv_ld, n * sizeof(double));
  return object;
}

const double* DelayedUpdates::inverse() const { return parts().inverse; }

double DelayedUpdates::propose(std::uint32_t column, const double* update) {
  const Layout L = parts();
  const std::uint32_t n = n_, k = pending_;
  double* u = L.updates + std::size_t{k} * n;
  double* r = L.rows + std::size_t{k} * n;
  std::memcpy(u, update, n * sizeof(double));
  for (std::uint32_t j = 0; j < n; j++) r[j] = L.inverse[column + std::size_t{j} * n];
  L.columns[k] = column + 1;
  // 1 + r . u as the kernel forms the denominator of one update: the sum
  // over j ascending from +0.0, then + 1.0. With no move pending it is the
  // ratio itself, bit for bit that of SM_update.
  double sum = 0.0;
  for (std::uint32_t j = 0; j < n; j++) sum = sum + r[j] * u[j];
  const double beta = sum + 1.0;
  for (std::uint32_t j = 0; j < k; j++) L.a[j] = dot(r, L.updates + std::size_t{j} * n, n);
  for (std::uint32_t i = 0; i < k; i++) L.g[i] = dot(L.rows + std::size_t{i} * n, u, n);
  double correction = 0.0;
  for (std::uint32_t i = 0; i < k; i++) {
    const double* row = L.mInverse + std::size_t{i} * delay_;
    double xi = 0.0;
    for (std::uint32_t j = 0; j < k; j++) xi = xi + row[j] * L.g[j];
    L.x[i] = xi;
  }
  for (std::uint32_t j = 0; j < k; j++) correction = correction + L.a[j] * L.x[j];
  L.a[k] = beta;
  proposedRatio_ = beta - correction;
  proposed_ = true;
  return proposedRatio_;
}

// M^-1 bordered by the accepted move: with x = M^-1 g, y = a^T M^-1 and s
// the move's ratio (the Schur complement of M in the bordered matrix),
//   [ M^-1 + x y / s   -x / s ]
//   [ -y / s            1 / s ].
void DelayedUpdates::accept() {
  const Layout L = parts();
  const std::uint32_t k = pending_, stride = delay_;
  const double s = proposedRatio_;
  for (std::uint32_t j = 0; j < k; j++) {
    double yj = 0.0;
    for (std::uint32_t i = 0; i < k; i++) yj = yj + L.a[i] * L.mInverse[std::size_t{i} * stride + j];
    L.y[j] = yj;
  }
  for (std::uint32_t i = 0; i < k; i++) {
    double* row = L.mInverse + std::size_t{i} * stride;
    const double xs = L.x[i] / s;
    for (std::uint32_t j = 0; j < k; j++) row[j] = row[j] + xs * L.y[j];
    row[k] = -xs;
  }
  double* last = L.mInverse + std::size_t{k} * stride;
  for (std::uint32_t j = 0; j < k; j++) last[j] = -(L.y[j] / s);
  last[k] = 1.0 / s;
  pending_ = k + 1;
  proposed_ = false;
}

Breakdown DelayedUpdates::apply(SM_DeterminantRatio* ratio) {
  const Layout L = parts();
  const UpdateCall call{L.inverse, n_, n_, pending_, L.updates, n_, L.columns};
  const Breakdown breakdown = updateInverseIn(call, {threshold_, true}, ratio, L.workspace);
  if (breakdown.update == 0) discard();
  return breakdown;
}

void DelayedUpdates::discard() {
  pending_ = 0;
  proposed_ = false;
}

}  // namespace sm_kernel
