// The methods the kernel benchmark times side by side, each set up on and
// checked against the same Problem.
#include "Methods.hpp"

#include <algorithm>
#include <cstring>

#include "Blas.hpp"
#include "DenseReference.hpp"
#include "HandWrittenLoop.hpp"
#include "SM_MaponiA3.hpp"
#include "sherman_morrison.h"

namespace bench {

// Carries out one way of updating an inverse on one Problem. The constructor sizes the buffers its
// kind needs, restore() puts the input into matrix_, run() works on matrix_ in place, and result()
// copies it out without padding. Since run() overwrites its input, restore() must come before each
// run, the first included; Copy alone can do without it. The Problem is held by reference and must
// outlive the object.
Method::Method(MethodKind kind, const Problem& problem)
    : kind_(kind),
      p_(problem),
      n_(static_cast<int>(problem.n)),
      m_(static_cast<int>(problem.m)),
      matrix_(problem.S_inv.size()),
      ld_(problem.n) {
  switch (kind_) {
    case MethodKind::CheckedPadded:
      // ld_ must grow before the two assigns, which size their buffers by it. With n = 16 and m =
      // 4, ld_ is 24, so matrix_ holds 384 doubles and the updates 96.
      ld_ = p_.n + kPadding;
      matrix_.assign(std::size_t{ld_} * p_.n, 0.0);
      paddedUpdates_.assign(std::size_t{ld_} * p_.m, 0.0);
      for (std::uint32_t k = 0; k < p_.m; ++k)
        std::memcpy(paddedUpdates_.data() + std::size_t{k} * ld_,
                    p_.Updates.data() + std::size_t{k} * p_.n, p_.n * sizeof(double));
      break;
    case MethodKind::Reinversion:
      ipiv_.resize(p_.n);
      restore();
      // The size query is handed the matrix and the pivots, so both are set up first.
      work_.resize(std::max(1, blas::getriWorkspace(n_, matrix_.data(), n_, ipiv_.data())));
      break;
    case MethodKind::RankOne:
    case MethodKind::HandWritten:
      y_.resize(p_.n);
      z_.resize(p_.n);
      break;
    case MethodKind::Woodbury:
      ipiv_.resize(p_.m);
      Y_.resize(std::size_t{p_.n} * p_.m);
      C_.resize(std::size_t{p_.m} * p_.m);
      W_.resize(std::size_t{p_.m} * p_.n);
      break;
    case MethodKind::Workspace:
      workspace_.resize(SM_updateWorkspaceSize(p_.n, p_.n, p_.m, p_.n));
      break;
    default:
      break;
  }
}

void Method::restore() {
  if (kind_ == MethodKind::Copy) return;  // its run writes every element
  // Re-inversion starts from the updated matrix, which only a clean Problem carries.
  const std::vector<double>& input = kind_ == MethodKind::Reinversion ? p_.A : p_.S_inv;
  for (std::uint32_t j = 0; j < p_.n; ++j)
    std::memcpy(matrix_.data() + std::size_t{j} * ld_, input.data() + std::size_t{j} * p_.n,
                p_.n * sizeof(double));
}

std::vector<double> Method::result() const {
  std::vector<double> dense(std::size_t{p_.n} * p_.n);
  for (std::uint32_t j = 0; j < p_.n; ++j)
    std::memcpy(dense.data() + std::size_t{j} * p_.n, matrix_.data() + std::size_t{j} * ld_,
                p_.n * sizeof(double));
  return dense;
}

bool Method::run() {
  switch (kind_) {
    case MethodKind::MaponiA3:
    case MethodKind::NaNInInverse:
    case MethodKind::InfinityInInverse:
    case MethodKind::InfiniteUpdate:
    case MethodKind::ZeroLastDenominator:
      MaponiA3(matrix_.data(), p_.n, p_.m, p_.Updates.data(), p_.Updates_index.data());
      return true;
    case MethodKind::Workspace:
      return SM_updateInWorkspace(matrix_.data(), p_.n, p_.n, p_.m, p_.Updates.data(), p_.n,
                                  p_.Updates_index.data(), 0.0, nullptr, nullptr,
                                  workspace_.data(), workspace_.size()) == SM_SUCCESS;
    case MethodKind::Checked:
    case MethodKind::CheckedPadded: {
      // The call below takes ld_ for matrix and updates alike: for Checked it equals n, so the
      // Problem's own updates fit, while the padded kind needs the spread-out copy.
      const double* updates =
          kind_ == MethodKind::Checked ? p_.Updates.data() : paddedUpdates_.data();
      SM_DeterminantRatio ratio;
      return SM_update(matrix_.data(), ld_, p_.n, p_.m, updates, ld_, p_.Updates_index.data(), 0.0,
                       &ratio, nullptr) == SM_SUCCESS;
    }
    case MethodKind::Dense:
      denseMaponiA3(matrix_.data(), p_.n, p_.m, p_.Updates.data(), p_.Updates_index.data());
      return true;
    case MethodKind::Reinversion:
      return runReinversion();
    case MethodKind::RankOne:
      runRankOne();
      return true;
    case MethodKind::Woodbury:
      return runWoodbury();
    case MethodKind::Copy:
      std::memcpy(matrix_.data(), p_.S_inv.data(), p_.S_inv.size() * sizeof(double));
      return true;
    case MethodKind::HandWritten:
      handWrittenShermanMorrison(matrix_.data(), p_.n, p_.m, p_.Updates.data(),
                                 p_.Updates_index.data(), y_.data(), z_.data());
      return true;
  }
  return false;
}

// getrf leaves its factors in matrix_ and the pivots in ipiv_ for getri; a nonzero code, as for a
// singular matrix, skips the second call.
bool Method::runReinversion() {
  return blas::getrf(n_, matrix_.data(), n_, ipiv_.data()) == 0 &&
         blas::getri(n_, matrix_.data(), n_, ipiv_.data(), work_.data(),
                     static_cast<int>(work_.size())) == 0;
}

// For each update u added to column c, in the kernel's order:
// A^-1 <- A^-1 - (A^-1 u)(e_c^T A^-1) / (1 + e_c^T A^-1 u).
void Method::runRankOne() {
  double* inverse = matrix_.data();
  for (std::uint32_t k : p_.order) {
    const std::size_t c = p_.Updates_index[k] - 1;
    blas::gemv(n_, n_, 1.0, inverse, n_, p_.Updates.data() + std::size_t{k} * p_.n, 0.0, y_.data());
    const double beta = 1.0 + y_[c];
    // Row c is copied out first because ger overwrites the inverse, that row included.
    for (std::size_t j = 0; j < p_.n; ++j) z_[j] = inverse[c + j * p_.n];
    blas::ger(n_, n_, -1.0 / beta, y_.data(), z_.data(), inverse, n_);
  }
}

// A^-1 = S^-1 - Y (I + E^T Y)^-1 E^T S^-1, with Y = S^-1 U and E the m
// columns of the identity at the updated columns.
bool Method::runWoodbury() {
  double* inverse = matrix_.data();
  blas::gemm(n_, m_, n_, 1.0, inverse, n_, p_.Updates.data(), n_, 0.0, Y_.data(), n_);
  for (std::uint32_t k = 0; k < p_.m; ++k) {
    for (std::uint32_t r = 0; r < p_.m; ++r) {
      // Picks the updated rows out of Y and adds the identity. With n = 4, m = 2 and Updates_index
      // = {3, 1}, r = 0 and k = 1 put Y_[2 + 4] into C_[2], with nothing added off the diagonal.
      C_[r + std::size_t{k} * p_.m] = Y_[p_.Updates_index[r] - 1 + std::size_t{k} * p_.n] + (r == k);
    }
  }
  for (std::size_t j = 0; j < p_.n; ++j)
    for (std::uint32_t r = 0; r < p_.m; ++r) W_[r + j * p_.m] = inverse[p_.Updates_index[r] - 1 + j * p_.n];
  // gesv replaces W_ by the solution. On failure the inverse still holds the input, since only the
  // last product writes to it.
  if (blas::gesv(m_, n_, C_.data(), m_, ipiv_.data(), W_.data(), m_) != 0) return false;
  blas::gemm(n_, n_, m_, -1.0, Y_.data(), n_, W_.data(), m_, 1.0, inverse, n_);
  return true;
}

}  // namespace bench
