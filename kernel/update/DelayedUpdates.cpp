// Delayed updates of one inverse: the proposals' ratios by Woodbury on the
// rows of the updated columns, the bordered inverse of the small matrix M,
// and the application as one update of the kernel.
#include "DelayedUpdates.hpp"

#include <cstring>
#include <new>

#include "ScratchBlock.hpp"

namespace sm_kernel {
namespace {

// out[r] = x[r] . y over n values for r < 4, each in four sums side by side
// (sum q takes the products of the indices i = q mod 4), added as
// (s0 + s2) + (s1 + s3) at the end: sixteen sums in flight and y read once
// for four products. A proposal's ratio is not the kernel's sum in any case
// (see DelayedUpdates.hpp), so its products need not run in ascending
// order; this order is fixed all the same, element by element in plain
// operations that the compiler may carry out two or four lanes at a time,
// so that the ratios are the same on every processor and compiler.
void fourDots(const double* const* x, const double* y, std::uint32_t n, double* out) {
  double sums[4][4] = {};
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
    for (int r = 0; r < 4; r++) {
#pragma GCC unroll 4
      for (int q = 0; q < 4; q++) sums[r][q] = sums[r][q] + x[r][i + q] * y[i + q];
    }
  }
  for (int r = 0; r < 4; r++) {
    double sum = (sums[r][0] + sums[r][2]) + (sums[r][1] + sums[r][3]);
    for (std::uint32_t t = i; t < n; t++) sum = sum + x[r][t] * y[t];
    out[r] = sum;
  }
}

// out[j] = (vectors + j * n) . y for j < count, four at a time; the last
// group of fewer than four takes y itself in place of the missing vectors.
void dots(const double* vectors, std::uint32_t count, const double* y, std::uint32_t n,
          double* out) {
  for (std::uint32_t j0 = 0; j0 < count; j0 += 4) {
    const double* x[4];
    double result[4];
    for (std::uint32_t r = 0; r < 4; r++)
      x[r] = j0 + r < count ? vectors + std::size_t{j0 + r} * n : y;
    fourDots(x, y, n, result);
    for (std::uint32_t r = 0; r < 4 && j0 + r < count; r++) out[j0 + r] = result[r];
  }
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

DelayedUpdates::Layout DelayedUpdates::arrange(std::uintptr_t start, std::uint32_t n,
                                               std::uint32_t delay, std::uintptr_t* end) {
  ScratchCarver carver(start);
  carver.take<DelayedUpdates>(1);
  const std::size_t slots = std::size_t{delay} + 1;
  Layout layout;
  layout.inverse = carver.take<double>(std::size_t{n} * n);
  layout.updates = carver.take<double>(std::size_t{n} * slots);
  layout.rows = carver.take<double>(std::size_t{n} * slots);
  layout.columns = carver.take<std::uint32_t>(slots);
  layout.mInverse = carver.take<double>(std::size_t{delay} * delay);
  layout.a = carver.take<double>(slots);
  layout.g = carver.take<double>(delay);
  layout.x = carver.take<double>(delay);
  layout.y = carver.take<double>(delay);
  layout.workspace = carver.take<unsigned char>(scratchBytes(n, delay));
  *end = carver.end();
  return layout;
}

std::size_t DelayedUpdates::bytesFor(std::uint32_t n, std::uint32_t delay) {
  std::uintptr_t end = 0;
  arrange(0, n, delay, &end);
  return end + kScratchAlignment - 1;
}

// The parts from the offsets worked out at the start: a proposal takes
// less time than working them out again.
DelayedUpdates::Layout DelayedUpdates::parts() const {
  unsigned char* base = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this));
  auto doubles = [&](int part) { return reinterpret_cast<double*>(base + offsets_[part]); };
  Layout layout;
  layout.inverse = doubles(0);
  layout.updates = doubles(1);
  layout.rows = doubles(2);
  layout.columns = reinterpret_cast<std::uint32_t*>(base + offsets_[3]);
  layout.mInverse = doubles(4);
  layout.a = doubles(5);
  layout.g = doubles(6);
  layout.x = doubles(7);
  layout.y = doubles(8);
  layout.workspace = base + offsets_[9];
  return layout;
}

DelayedUpdates* DelayedUpdates::start(void* storage, const double* Slater_inv,
                                      std::size_t Slater_inv_ld, std::uint32_t n,
                                      std::uint32_t delay, double threshold) {
  const std::uintptr_t firstLine = lineAbove(reinterpret_cast<std::uintptr_t>(storage));
  DelayedUpdates* object = new (reinterpret_cast<void*>(firstLine)) DelayedUpdates;
  object->n_ = n;
  object->delay_ = delay;
  object->threshold_ = threshold;
  std::uintptr_t end = 0;
  const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(object);
  const Layout layout = arrange(self, n, delay, &end);
  const void* parts[kParts] = {layout.inverse, layout.updates,  layout.rows, layout.columns,
                               layout.mInverse, layout.a,       layout.g,    layout.x,
                               layout.y,       layout.workspace};
  for (int part = 0; part < kParts; part++)
    object->offsets_[part] = reinterpret_cast<std::uintptr_t>(parts[part]) - self;
  double* inverse = layout.inverse;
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
  L.columns[k] = column + 1;
  if (k == 0) {
    // 1 + r . u as the kernel forms the denominator of one update: the sum
    // over j ascending from +0.0, then + 1.0, so that with no move pending
    // the ratio is bit for bit that of SM_update. The row and the update
    // are copied in the same pass, whose loads do not wait on the sum.
    double sum = 0.0;
    for (std::uint32_t j = 0; j < n; j++) {
      const double rj = L.inverse[column + std::size_t{j} * n], uj = update[j];
      r[j] = rj;
      u[j] = uj;
      sum = sum + rj * uj;
    }
    L.a[0] = sum + 1.0;
    proposedRatio_ = L.a[0];
    proposed_ = true;
    return proposedRatio_;
  }
  // With moves pending the ratio is not any SM_update's bits: r . u is one
  // more dot beside the a_j, in their interleaved sums, which do not wait on
  // one another as the terms of the ascending sum do.
  for (std::uint32_t j = 0; j < n; j++) {
    r[j] = L.inverse[column + std::size_t{j} * n];
    u[j] = update[j];
  }
  dots(L.updates, k + 1, r, n, L.a);  // a_j = r . u_j, and a_k = r . u
  dots(L.rows, k, u, n, L.g);
  const double beta = L.a[k] + 1.0;
  double correction = 0.0;
  for (std::uint32_t i = 0; i < k; i++) {
    const double* row = L.mInverse + std::size_t{i} * delay_;
    double xi = 0.0;
    for (std::uint32_t j = 0; j < k; j++) xi = xi + row[j] * L.g[j];
    L.x[i] = xi;
  }
  for (std::uint32_t j = 0; j < k; j++) correction = correction + L.a[j] * L.x[j];
  L.a[k] = beta;  // the last element of M's new row, 1 + r . u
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
  // y = a^T M^-1 row by row of M^-1, the k sums side by side.
  for (std::uint32_t j = 0; j < k; j++) L.y[j] = 0.0;
  for (std::uint32_t i = 0; i < k; i++) {
    const double* row = L.mInverse + std::size_t{i} * stride;
    for (std::uint32_t j = 0; j < k; j++) L.y[j] = L.y[j] + L.a[i] * row[j];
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
