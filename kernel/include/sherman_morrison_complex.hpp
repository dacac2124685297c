// The complex entries for C++ callers, as sherman_morrison.hpp gives the
// real ones: SM_updateComplex of sherman_morrison_complex.h over
// std::span<std::complex<double>>, whose sizes are checked as well, giving
// back one value with the status, what went wrong and the determinant
// ratio; the same in a workspace of the caller's, the batch, and the ratio
// alone (updateRatio, updateRatioBatch). The names are overloads of the
// real ones. Nothing here throws; everything calls the C entries, so the
// results are the same bit for bit.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sherman_morrison.hpp"
#include "sherman_morrison_complex.h"

namespace sherman_morrison {

// The outcome of one complex update: `failure` as in the C header (all zero
// on success), `ratio` the determinant ratio on success and 1 otherwise.
struct ComplexOutcome {
  Status status;
  SM_ComplexFailure failure;
  SM_ComplexDeterminantRatio ratio;

  explicit operator bool() const noexcept { return status == Status::success; }
  const char* text() const noexcept { return SM_statusText(static_cast<SM_Status>(status)); }
};

namespace detail {

inline constexpr SM_ComplexDeterminantRatio kComplexRatioOne{{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};

// Checks the spans as checkedCall does, then calls `entry` with the count of
// updates and the outcome's ratio and failure records.
template <typename Entry>
ComplexOutcome checkedComplexCall(std::span<const std::complex<double>> Slater_inv,
                                  std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                  std::span<const std::complex<double>> Updates,
                                  std::uint32_t Updates_ld,
                                  std::span<const std::uint32_t> Updates_index,
                                  const Entry& entry) noexcept {
  auto invalidArgument = [](std::int32_t argument) {
    return ComplexOutcome{Status::invalidArgument, {argument, 0, {0.0, 0.0}}, kComplexRatioOne};
  };
  if (Updates_index.size() > UINT32_MAX) return invalidArgument(SM_ARGUMENT_N_UPDATES);
  const auto N_updates = static_cast<std::uint32_t>(Updates_index.size());
  if (Slater_inv.size() < extent(Dim, Slater_inv_ld, Dim))
    return invalidArgument(SM_ARGUMENT_SLATER_INV);
  if (Updates.size() < extent(N_updates, Updates_ld, Dim)) return invalidArgument(SM_ARGUMENT_UPDATES);
  ComplexOutcome outcome{Status::success, {}, kComplexRatioOne};
  outcome.status = static_cast<Status>(entry(N_updates, &outcome.ratio, &outcome.failure));
  return outcome;
}

}  // namespace detail

// Updates Slater_inv (Dim x Dim, columns Slater_inv_ld apart) in place for
// the updates in the columns of Updates (columns Updates_ld apart), one for
// each entry of Updates_index, as SM_updateComplex does. A span too short
// for the matrix it holds is an invalid argument of that span.
inline ComplexOutcome update(std::span<std::complex<double>> Slater_inv,
                             std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                             std::span<const std::complex<double>> Updates,
                             std::uint32_t Updates_ld,
                             std::span<const std::uint32_t> Updates_index,
                             double Threshold = 0.0) noexcept {
  return detail::checkedComplexCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure) {
        return SM_updateComplex(Slater_inv.data(), Slater_inv_ld, Dim, N_updates, Updates.data(),
                                Updates_ld, Updates_index.data(), Threshold, Ratio, Failure);
      });
}

// The same with dense columns: both leading dimensions Dim.
inline ComplexOutcome update(std::span<std::complex<double>> Slater_inv, std::uint32_t Dim,
                             std::span<const std::complex<double>> Updates,
                             std::span<const std::uint32_t> Updates_index,
                             double Threshold = 0.0) noexcept {
  return update(Slater_inv, Dim, Dim, Updates, Dim, Updates_index, Threshold);
}

// The bytes of workspace that the complex updateInWorkspace needs, as
// SM_updateComplexWorkspaceSize gives them (0 for sizes it rejects).
inline std::size_t complexWorkspaceSize(std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                        std::uint32_t N_updates,
                                        std::uint32_t Updates_ld) noexcept {
  return SM_updateComplexWorkspaceSize(Slater_inv_ld, Dim, N_updates, Updates_ld);
}

// update() in the caller's Workspace, as SM_updateComplexInWorkspace.
inline ComplexOutcome updateInWorkspace(std::span<std::complex<double>> Slater_inv,
                                        std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                        std::span<const std::complex<double>> Updates,
                                        std::uint32_t Updates_ld,
                                        std::span<const std::uint32_t> Updates_index,
                                        std::span<std::byte> Workspace,
                                        double Threshold = 0.0) noexcept {
  return detail::checkedComplexCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure) {
        return SM_updateComplexInWorkspace(Slater_inv.data(), Slater_inv_ld, Dim, N_updates,
                                           Updates.data(), Updates_ld, Updates_index.data(),
                                           Threshold, Ratio, Failure, Workspace.data(),
                                           Workspace.size());
      });
}

// One problem of a complex batch over spans; a span too short gives a
// problem whose call reports that span as the invalid argument.
inline SM_ComplexProblem problem(std::span<std::complex<double>> Slater_inv,
                                 std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                 std::span<const std::complex<double>> Updates,
                                 std::uint32_t Updates_ld,
                                 std::span<const std::uint32_t> Updates_index,
                                 double Threshold = 0.0) noexcept {
  const auto N_updates = static_cast<std::uint32_t>(
      Updates_index.size() < UINT32_MAX ? Updates_index.size() : UINT32_MAX);
  SM_ComplexProblem p{Slater_inv.data(), Slater_inv_ld, Dim, N_updates, Updates.data(),
                      Updates_ld, Updates_index.data(), Threshold};
  if (Slater_inv.size() < detail::extent(Dim, Slater_inv_ld, Dim)) p.Slater_inv = nullptr;
  if (Updates.size() < detail::extent(N_updates, Updates_ld, Dim)) p.Updates = nullptr;
  return p;
}

// SM_updateComplexBatch over spans: outcomes shorter than problems is an
// invalid argument, with nothing run.
inline Status updateBatch(std::span<const SM_ComplexProblem> problems,
                          std::span<SM_ComplexOutcome> outcomes,
                          std::int32_t threads = 0) noexcept {
  if (outcomes.size() < problems.size()) return Status::invalidArgument;
  return static_cast<Status>(
      SM_updateComplexBatch(problems.data(), outcomes.data(), problems.size(), threads));
}

// The outcome the complex update() would give for these arguments, the
// inverse only read, as SM_updateComplexRatio computes it; spans checked as
// update() checks them.
inline ComplexOutcome updateRatio(std::span<const std::complex<double>> Slater_inv,
                                  std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                  std::span<const std::complex<double>> Updates,
                                  std::uint32_t Updates_ld,
                                  std::span<const std::uint32_t> Updates_index,
                                  double Threshold = 0.0) noexcept {
  return detail::checkedComplexCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure) {
        return SM_updateComplexRatio(Slater_inv.data(), Slater_inv_ld, Dim, N_updates,
                                     Updates.data(), Updates_ld, Updates_index.data(), Threshold,
                                     Ratio, Failure);
      });
}

// The same with dense columns: both leading dimensions Dim.
inline ComplexOutcome updateRatio(std::span<const std::complex<double>> Slater_inv,
                                  std::uint32_t Dim, std::span<const std::complex<double>> Updates,
                                  std::span<const std::uint32_t> Updates_index,
                                  double Threshold = 0.0) noexcept {
  return updateRatio(Slater_inv, Dim, Dim, Updates, Dim, Updates_index, Threshold);
}

// SM_updateComplexRatioBatch over spans, as updateBatch.
inline Status updateRatioBatch(std::span<const SM_ComplexProblem> problems,
                               std::span<SM_ComplexOutcome> outcomes,
                               std::int32_t threads = 0) noexcept {
  if (outcomes.size() < problems.size()) return Status::invalidArgument;
  return static_cast<Status>(
      SM_updateComplexRatioBatch(problems.data(), outcomes.data(), problems.size(), threads));
}

}  // namespace sherman_morrison
