// The walk and the four ways of following it.
#include "WalkerMoves.hpp"

#include <sherman_morrison.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Blas.hpp"

// Generates a repeatable series of one-column changes to a matrix and replays it on the inverse by
// one of four strategies. A runner is used in the order restore(), run(), inverse(); the delayed
// strategy depends on it, since restore() is what sets its handle. run() sends each proposal to
// the chosen strategy and stops at the first failure. Matrices are n x n with columns stored one
// after another, and column numbers in the walk start at 1.
extern "C" double ddot_(const int* n, const double* x, const int* incx, const double* y,
                        const int* incy);

namespace bench {

Walk makeWalk(std::uint32_t n, std::uint32_t proposals) {
  // The seed depends on n alone, so an order gets the same walk in each run. Vector, column and
  // acceptance are drawn in turn from this one generator; changing the order of the draws changes
  // the walk.
  std::mt19937_64 random(20261225 + n);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Walk walk{n, std::vector<double>(std::size_t{n} * n), {}, {}, {}};
  // S = I, so S^-1 = I: a well-conditioned start whose moves stay so. Each
  // move changes one column by a vector of norm about 0.17, whose ratio
  // stays near 1.
  for (std::uint32_t i = 0; i < n; i++) walk.start[i + std::size_t{i} * n] = 1.0;
  // A uniform value on (-1, 1) has mean square 1/3, so the expected squared norm is n * (0.09 / n)
  // / 3 = 0.03 for any n, and its root is about 0.17.
  const double scale = 0.3 / std::sqrt(static_cast<double>(n));
  for (std::uint32_t p = 0; p < proposals; p++) {
    for (std::uint32_t i = 0; i < n; i++) walk.updates.push_back(scale * unit(random));
    walk.columns.push_back(1 + static_cast<std::uint32_t>(random() % n));
    walk.accepted.push_back(random() % 2 == 0);
  }
  return walk;
}

// The walk is held by reference and must outlive the runner. Buffers are sized here so that the
// runner's own code allocates nothing during a timed run.
WalkRunner::WalkRunner(const Walk& walk, const WalkMethodInfo& how)
    : walk_(walk), how_(how), inverse_(walk.start), copy_(walk.start.size()), y_(walk.n),
      row_(walk.n) {
  if (how.method == WalkMethod::Delayed) storage_.resize(SM_delayedSize(walk.n, how.delay));
}

void WalkRunner::restore() {
  if (how_.method == WalkMethod::Delayed) {
    // Starting again discards whatever the previous walk left in the delayed state; the breakdown
    // threshold argument is 0.0, as in the other strategies' calls.
    SM_delayedStart(storage_.data(), storage_.size(), walk_.start.data(), walk_.n, walk_.n,
                    how_.delay, 0.0, &delayed_, nullptr);
  } else {
    std::memcpy(inverse_.data(), walk_.start.data(), inverse_.size() * sizeof(double));
  }
}

bool WalkRunner::run() {
  for (std::size_t p = 0; p < walk_.proposals(); p++) {
    bool done = false;
    switch (how_.method) {
      case WalkMethod::CopyAndUpdate: done = proposeCopyAndUpdate(p); break;
      case WalkMethod::RatioFirst: done = proposeRatioFirst(p); break;
      case WalkMethod::Delayed: done = proposeDelayed(p); break;
      case WalkMethod::Blas: done = proposeBlas(p); break;
    }
    if (!done) return false;
  }
  // Accepted moves may still be waiting when the proposals end. Applying them here makes the
  // inverse complete and counts that work in the timed run.
  if (how_.method == WalkMethod::Delayed)
    return SM_delayedApply(delayed_, nullptr, nullptr) == SM_SUCCESS;
  return true;
}

std::vector<double> WalkRunner::inverse() {
  if (how_.method != WalkMethod::Delayed) return inverse_;
  const double* held = nullptr;
  SM_delayedInverse(delayed_, &held, nullptr);
  // Copies the n x n values out, so the result does not change with a later restore(). inverse_
  // supplies only the size here, as this strategy does not update it.
  return std::vector<double>(held, held + inverse_.size());
}

bool WalkRunner::proposeCopyAndUpdate(std::size_t p) {
  const std::uint32_t n = walk_.n;
  // SM_update works in place, so the old inverse has to be saved before the outcome is known, even
  // for moves that are then accepted.
  std::memcpy(copy_.data(), inverse_.data(), inverse_.size() * sizeof(double));
  SM_DeterminantRatio ratio;
  if (SM_update(inverse_.data(), n, n, 1, walk_.updates.data() + p * n, n, &walk_.columns[p], 0.0,
                &ratio, nullptr) != SM_SUCCESS)
    return false;
  if (!walk_.accepted[p]) std::memcpy(inverse_.data(), copy_.data(), copy_.size() * sizeof(double));
  return true;
}

bool WalkRunner::proposeRatioFirst(std::size_t p) {
  const std::uint32_t n = walk_.n;
  const double* u = walk_.updates.data() + p * n;
  SM_DeterminantRatio ratio;
  if (SM_updateRatio(inverse_.data(), n, n, 1, u, n, &walk_.columns[p], 0.0, &ratio, nullptr) !=
      SM_SUCCESS)
    return false;
  // A rejected move ends here with inverse_ unchanged, which saves both the copy and the update.
  if (!walk_.accepted[p]) return true;
  return SM_update(inverse_.data(), n, n, 1, u, n, &walk_.columns[p], 0.0, nullptr, nullptr) ==
         SM_SUCCESS;
}

bool WalkRunner::proposeDelayed(std::size_t p) {
  SM_DeterminantRatio ratio;
  if (SM_delayedPropose(delayed_, walk_.columns[p], walk_.updates.data() + p * walk_.n, &ratio,
                        nullptr) != SM_SUCCESS)
    return false;
  // Rejection needs no call; only an accepted proposal is confirmed, and that must follow its own
  // SM_delayedPropose.
  return !walk_.accepted[p] || SM_delayedAccept(delayed_, nullptr, nullptr) == SM_SUCCESS;
}

// B_new = B - (B u)(e_c^T B) / (1 + e_c^T B u): the ratio from row c of B
// by ddot, then y = B u by dgemv and the rank-one correction by dger, the
// row copied first since dger overwrites it.
bool WalkRunner::proposeBlas(std::size_t p) {
  const int n = static_cast<int>(walk_.n), one = 1;
  const std::size_t c = walk_.columns[p] - 1;
  const double* u = walk_.updates.data() + p * walk_.n;
  // Row c starts at offset c and its elements lie n apart, hence the stride n for the inverse and
  // 1 for u.
  const double ratio = 1.0 + ddot_(&n, inverse_.data() + c, &n, u, &one);
  // A zero ratio means the changed matrix is singular; leaving here also avoids the division
  // below. The test applies to rejected moves too.
  if (ratio == 0.0) return false;
  if (!walk_.accepted[p]) return true;
  blas::gemv(n, n, 1.0, inverse_.data(), n, u, 0.0, y_.data());
  for (int j = 0; j < n; j++) row_[j] = inverse_[c + static_cast<std::size_t>(j) * n];
  blas::ger(n, n, -1.0 / ratio, y_.data(), row_.data(), inverse_.data(), n);
  return true;
}

}  // namespace bench
