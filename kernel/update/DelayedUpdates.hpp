// Delayed updates of one inverse: moves of one column at a time, each
// proposed with its determinant ratio against the matrix with every
// accepted move not yet applied, and the accepted ones applied together as
// one update. Everything lives in one block of storage, laid out once.
//
// With B the inverse last applied and k moves pending (columns c_j,
// vectors u_j), the current matrix is A = B^-1 + U E^T and, by Woodbury,
// A^-1 = B - B U M^-1 E^T B with M = I + E^T B U (k x k). Only rows c_j of
// B enter: M[i][j] = delta_ij + R_i . u_j, R_i = row c_i of B. The ratio of
// a move (c, u) is then 1 + e_c^T A^-1 u = (1 + r . u) - a . (M^-1 g), with
// r = row c of B, a_j = r . u_j and g_i = R_i . u: O(n k + k^2). Accepting
// a move borders M by its a, g and 1 + r . u, and M^-1 by the Schur
// complement, which is the move's ratio: O(k^2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "UpdateInverse.hpp"
#include "sherman_morrison.h"

namespace sm_kernel {

class DelayedUpdates {
 public:
  // The bytes a block for order n and `delay` moves must hold, at any
  // alignment. Requires n * n and n * (delay + 1) to fit in 32 bits.
  static std::size_t bytesFor(std::uint32_t n, std::uint32_t delay);

  // Lays out the block (bytesFor(n, delay) bytes at `storage`) and copies
  // the n x n inverse into it; returns the object, which lives in the
  // block at a line boundary.
  static DelayedUpdates* start(void* storage, const double* Slater_inv, std::size_t Slater_inv_ld,
                               std::uint32_t n, std::uint32_t delay, double threshold);

  std::uint32_t order() const { return n_; }
  std::uint32_t delay() const { return delay_; }
  std::uint32_t pending() const { return pending_; }
  bool full() const { return pending_ == delay_; }
  bool proposed() const { return proposed_; }

  // The ratio of adding `update` (n values) to column `column` (0-based) of
  // the current matrix; the move is kept as the one accept() takes. The
  // inverse and the pending moves do not change. Requires !full().
  double propose(std::uint32_t column, const double* update);

  // Makes the move last proposed a pending one. Requires proposed().
  void accept();

  // Applies the pending moves as one update under `threshold`, every
  // denominator tested: at a break-down the inverse and the pending moves
  // stay as they were and the move at fault is returned (1-based, in the
  // order of acceptance); otherwise no move is pending after, and *ratio
  // (when not null) holds the update's ratio.
  Breakdown apply(SM_DeterminantRatio* ratio);

  // Forgets the pending moves and the proposal: back to the inverse last
  // applied.
  void discard();

  // Forgets the proposal alone: accept() then has none to take.
  void discardProposal() { proposed_ = false; }

  double threshold() const { return threshold_; }
  // The inverse last applied, n x n, columns n values apart.
  const double* inverse() const;

 private:
  struct Layout;
  Layout parts() const;
  static Layout arrange(std::uintptr_t start, std::uint32_t n, std::uint32_t delay,
                        std::uintptr_t* end);

  // Where each part starts, in bytes from the object, worked out once.
  static constexpr int kParts = 10;
  std::size_t offsets_[kParts];
  std::uint32_t n_, delay_;
  std::uint32_t pending_ = 0;
  bool proposed_ = false;
  double threshold_;
  double proposedRatio_ = 0.0;
};

}  // namespace sm_kernel
