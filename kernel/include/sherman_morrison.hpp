// The checked entry for C++ callers: SM_update of sherman_morrison.h taking
// its arrays as std::span, whose sizes are checked as well, and giving back
// one value that holds the status, what went wrong and the determinant
// ratio; and the same in a workspace of the caller's. Nothing here throws
// but the constructor of Delayed, which obtains storage; everything calls
// the C entries, so the results are the same bit for bit.
#pragma once

// std::span, which every array here is, came with C++20. Below it the C
// header sherman_morrison.h serves alone, in any C++; this one says so and
// nothing else.
#if __cplusplus < 202002L
#error "sherman_morrison.hpp needs C++20 (std::span): compile with -std=c++20, or include sherman_morrison.h alone"
#else

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "sherman_morrison.h"

namespace sherman_morrison {

// The version of these headers, and that of the library the program runs
// with, "MAJOR.MINOR.PATCH" (SM_VERSION_MAJOR and its siblings give the
// headers' version as numbers).
inline constexpr const char* headerVersion = SM_VERSION_STRING;
inline const char* libraryVersion() noexcept { return SM_version(); }

enum class Status : SM_Status {
  success = SM_SUCCESS,
  breakdown = SM_BREAKDOWN,
  invalidArgument = SM_INVALID_ARGUMENT,
  outOfMemory = SM_OUT_OF_MEMORY,
};

// The outcome of one update. `failure` means what it means in the C header
// (all zero on success); `ratio` is the determinant ratio on success and 1
// on any other status.
struct Outcome {
  Status status;
  SM_Failure failure;
  SM_DeterminantRatio ratio;

  explicit operator bool() const noexcept { return status == Status::success; }
  const char* text() const noexcept { return SM_statusText(static_cast<SM_Status>(status)); }
};

namespace detail {

// The ratio of an outcome that is not a success: 1.
inline constexpr SM_DeterminantRatio kRatioOfOne{1.0, 0.0, 0.5, 1};

// Values that an array of `columns` columns ld apart, the last Dim long,
// spans; 0 when it has no element.
constexpr std::uint64_t extent(std::uint64_t columns, std::uint64_t ld, std::uint64_t Dim) {
  return columns == 0 || Dim == 0 ? 0 : (columns - 1) * ld + Dim;
}

inline Outcome invalid(std::int32_t argument) {
  return {Status::invalidArgument, {argument, 0, 0.0}, kRatioOfOne};
}

// SM_ARGUMENT_NONE if both spans hold the matrices they claim, else the
// code of the first that does not.
inline std::int32_t spanTooShort(std::span<const double> Slater_inv, std::uint32_t Slater_inv_ld,
                                 std::uint32_t Dim, std::span<const double> Updates,
                                 std::uint32_t Updates_ld, std::uint32_t N_updates) {
  if (Slater_inv.size() < extent(Dim, Slater_inv_ld, Dim)) return SM_ARGUMENT_SLATER_INV;
  if (Updates.size() < extent(N_updates, Updates_ld, Dim)) return SM_ARGUMENT_UPDATES;
  return SM_ARGUMENT_NONE;
}

// Checks the spans, then calls `entry` with the count of updates and the
// outcome's ratio and failure records; the outcome of the entry's status.
template <typename Entry>
Outcome checkedCall(std::span<const double> Slater_inv, std::uint32_t Slater_inv_ld,
                    std::uint32_t Dim, std::span<const double> Updates, std::uint32_t Updates_ld,
                    std::span<const std::uint32_t> Updates_index, const Entry& entry) noexcept {
  if (Updates_index.size() > UINT32_MAX) return invalid(SM_ARGUMENT_N_UPDATES);
  const auto N_updates = static_cast<std::uint32_t>(Updates_index.size());
  if (const std::int32_t argument =
          spanTooShort(Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, N_updates))
    return invalid(argument);
  Outcome outcome{Status::success, {}, kRatioOfOne};
  outcome.status = static_cast<Status>(entry(N_updates, &outcome.ratio, &outcome.failure));
  return outcome;
}

}  // namespace detail

// Updates Slater_inv (Dim x Dim, columns Slater_inv_ld apart) in place for
// the updates in the columns of Updates (columns Updates_ld apart), one for
// each entry of Updates_index, as SM_update does. A span too short for the
// matrix it holds is an invalid argument of that span.
inline Outcome update(std::span<double> Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                      std::span<const double> Updates, std::uint32_t Updates_ld,
                      std::span<const std::uint32_t> Updates_index,
                      double Threshold = 0.0) noexcept {
  return detail::checkedCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
        return SM_update(Slater_inv.data(), Slater_inv_ld, Dim, N_updates, Updates.data(),
                         Updates_ld, Updates_index.data(), Threshold, Ratio, Failure);
      });
}

// One problem of a batch (SM_Problem) over spans, checked as update checks
// them; a span too short gives a problem whose SM_update call reports that
// span as the invalid argument, so that the batch reports it in the
// problem's own outcome.
inline SM_Problem problem(std::span<double> Slater_inv, std::uint32_t Slater_inv_ld,
                          std::uint32_t Dim, std::span<const double> Updates,
                          std::uint32_t Updates_ld, std::span<const std::uint32_t> Updates_index,
                          double Threshold = 0.0) noexcept {
  // UINT32_MAX updates are always too many for SM_update.
  const auto N_updates = static_cast<std::uint32_t>(
      Updates_index.size() < UINT32_MAX ? Updates_index.size() : UINT32_MAX);
  SM_Problem p{Slater_inv.data(), Slater_inv_ld, Dim, N_updates, Updates.data(), Updates_ld,
               Updates_index.data(), Threshold};
  // A null array where data is needed is what SM_update reports.
  if (Slater_inv.size() < detail::extent(Dim, Slater_inv_ld, Dim)) p.Slater_inv = nullptr;
  if (Updates.size() < detail::extent(N_updates, Updates_ld, Dim)) p.Updates = nullptr;
  return p;
}

// SM_updateBatch over spans: outcomes[i] receives the outcome of
// problems[i]. outcomes shorter than problems is an invalid argument, with
// nothing run.
inline Status updateBatch(std::span<const SM_Problem> problems, std::span<SM_Outcome> outcomes,
                          std::int32_t threads = 0) noexcept {
  if (outcomes.size() < problems.size()) return Status::invalidArgument;
  return static_cast<Status>(
      SM_updateBatch(problems.data(), outcomes.data(), problems.size(), threads));
}

// The same with dense columns: both leading dimensions Dim.
inline Outcome update(std::span<double> Slater_inv, std::uint32_t Dim,
                      std::span<const double> Updates,
                      std::span<const std::uint32_t> Updates_index,
                      double Threshold = 0.0) noexcept {
  return update(Slater_inv, Dim, Dim, Updates, Dim, Updates_index, Threshold);
}

// The bytes of workspace that updateInWorkspace needs for these sizes, as
// SM_updateWorkspaceSize gives them (0 for sizes it rejects).
inline std::size_t workspaceSize(std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                                 std::uint32_t N_updates, std::uint32_t Updates_ld) noexcept {
  return SM_updateWorkspaceSize(Slater_inv_ld, Dim, N_updates, Updates_ld);
}

// update() in the caller's Workspace, of any alignment, as
// SM_updateInWorkspace: no storage is requested. A Workspace shorter than
// workspaceSize() is an invalid argument of SM_ARGUMENT_WORKSPACE_BYTES.
inline Outcome updateInWorkspace(std::span<double> Slater_inv, std::uint32_t Slater_inv_ld,
                                 std::uint32_t Dim, std::span<const double> Updates,
                                 std::uint32_t Updates_ld,
                                 std::span<const std::uint32_t> Updates_index,
                                 std::span<std::byte> Workspace,
                                 double Threshold = 0.0) noexcept {
  return detail::checkedCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
        return SM_updateInWorkspace(Slater_inv.data(), Slater_inv_ld, Dim, N_updates,
                                    Updates.data(), Updates_ld, Updates_index.data(), Threshold,
                                    Ratio, Failure, Workspace.data(), Workspace.size());
      });
}

// The same with dense columns: both leading dimensions Dim.
inline Outcome updateInWorkspace(std::span<double> Slater_inv, std::uint32_t Dim,
                                 std::span<const double> Updates,
                                 std::span<const std::uint32_t> Updates_index,
                                 std::span<std::byte> Workspace,
                                 double Threshold = 0.0) noexcept {
  return updateInWorkspace(Slater_inv, Dim, Dim, Updates, Dim, Updates_index, Workspace,
                           Threshold);
}

// ---------------------------------------------------------------------------
// The ratio alone and delayed updates (SM_updateRatio, SM_updateRatioBatch,
// SM_Delayed of sherman_morrison.h).

// The outcome SM_update would give for these arguments, the inverse only
// read, as SM_updateRatio computes it; spans checked as update() checks
// them.
inline Outcome updateRatio(std::span<const double> Slater_inv, std::uint32_t Slater_inv_ld,
                           std::uint32_t Dim, std::span<const double> Updates,
                           std::uint32_t Updates_ld, std::span<const std::uint32_t> Updates_index,
                           double Threshold = 0.0) noexcept {
  return detail::checkedCall(
      Slater_inv, Slater_inv_ld, Dim, Updates, Updates_ld, Updates_index,
      [&](std::uint32_t N_updates, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
        return SM_updateRatio(Slater_inv.data(), Slater_inv_ld, Dim, N_updates, Updates.data(),
                              Updates_ld, Updates_index.data(), Threshold, Ratio, Failure);
      });
}

// The same with dense columns: both leading dimensions Dim.
inline Outcome updateRatio(std::span<const double> Slater_inv, std::uint32_t Dim,
                           std::span<const double> Updates,
                           std::span<const std::uint32_t> Updates_index,
                           double Threshold = 0.0) noexcept {
  return updateRatio(Slater_inv, Dim, Dim, Updates, Dim, Updates_index, Threshold);
}

// SM_updateRatioBatch over spans, as updateBatch.
inline Status updateRatioBatch(std::span<const SM_Problem> problems,
                               std::span<SM_Outcome> outcomes, std::int32_t threads = 0) noexcept {
  if (outcomes.size() < problems.size()) return Status::invalidArgument;
  return static_cast<Status>(
      SM_updateRatioBatch(problems.data(), outcomes.data(), problems.size(), threads));
}

// Delayed updates of one inverse (SM_Delayed, whose comment in
// sherman_morrison.h says how a proposal's ratio is computed and how close
// it is to the applied update's): the object owns its storage, obtained
// once by the constructor. Columns are 1-based, as in the C entries. It may
// be moved (the storage stays where it is) but not copied.
class Delayed {
 public:
  // Starts from the inverse Slater_inv (Dim x Dim, columns Slater_inv_ld
  // apart; copied) with up to Delay moves pending and a break-down
  // Threshold. Throws std::invalid_argument for what SM_delayedStart
  // refuses (or a span too short), std::bad_alloc when the storage cannot
  // be had.
  Delayed(std::span<const double> Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
          std::uint32_t Delay, double Threshold = 0.0)
      : bytes_(SM_delayedSize(Dim, Delay)) {
    if (bytes_ == 0 || Slater_inv.size() < detail::extent(Dim, Slater_inv_ld, Dim))
      throw std::invalid_argument("sherman_morrison::Delayed: sizes, delay or inverse refused");
    storage_ = std::make_unique<unsigned char[]>(bytes_);
    SM_Failure failure{};
    if (SM_delayedStart(storage_.get(), bytes_, Slater_inv.data(), Slater_inv_ld, Dim, Delay,
                        Threshold, &delayed_, &failure) != SM_SUCCESS)
      throw std::invalid_argument("sherman_morrison::Delayed: argument " +
                                  std::to_string(failure.argument) + " refused");
    dim_ = Dim;
  }
  // The same with dense columns.
  Delayed(std::span<const double> Slater_inv, std::uint32_t Dim, std::uint32_t Delay,
          double Threshold = 0.0)
      : Delayed(Slater_inv, Dim, Dim, Delay, Threshold) {}

  // A moved-from object holds nothing: its calls are invalid arguments.
  Delayed(Delayed&& other) noexcept
      : bytes_(other.bytes_), storage_(std::move(other.storage_)),
        delayed_(std::exchange(other.delayed_, nullptr)), dim_(std::exchange(other.dim_, 0)) {}
  Delayed& operator=(Delayed&& other) noexcept {
    bytes_ = other.bytes_;
    storage_ = std::move(other.storage_);
    delayed_ = std::exchange(other.delayed_, nullptr);
    dim_ = std::exchange(other.dim_, 0);
    return *this;
  }

  // The ratio of adding `update` (Dim values) to column `column` of the
  // current matrix, as SM_delayedPropose; nothing else changes.
  Outcome propose(std::uint32_t column, std::span<const double> update) noexcept {
    if (update.size() < dim_) return detail::invalid(SM_ARGUMENT_UPDATE);
    return call([&](SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
      return SM_delayedPropose(delayed_, column, update.data(), Ratio, Failure);
    });
  }
  // Accepts the move last proposed; applies the pending moves when Delay of
  // them are pending (the outcome's ratio is then the application's).
  Outcome accept() noexcept {
    return call([&](SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
      return SM_delayedAccept(delayed_, Ratio, Failure);
    });
  }
  // Applies the pending moves as one update, as SM_delayedApply.
  Outcome apply() noexcept {
    return call([&](SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
      return SM_delayedApply(delayed_, Ratio, Failure);
    });
  }
  // Applies the pending moves and gives the inverse held (Dim x Dim, dense
  // columns), valid until the next call that applies moves; at a
  // break-down the one without them, and pending() is not 0.
  std::span<const double> inverse() noexcept {
    const double* held = nullptr;
    SM_delayedInverse(delayed_, &held, nullptr);
    if (held == nullptr) return {};
    return {held, std::size_t{dim_} * dim_};
  }
  std::uint32_t pending() const noexcept { return SM_delayedPending(delayed_); }
  // Forgets the pending moves and the proposal.
  void discard() noexcept { SM_delayedDiscard(delayed_); }

 private:
  template <typename Entry>
  Outcome call(const Entry& entry) noexcept {
    Outcome outcome{Status::success, {}, {1.0, 0.0, 0.5, 1}};
    outcome.status = static_cast<Status>(entry(&outcome.ratio, &outcome.failure));
    return outcome;
  }

  std::size_t bytes_;
  std::unique_ptr<unsigned char[]> storage_;
  SM_Delayed* delayed_ = nullptr;
  std::uint32_t dim_ = 0;
};

}  // namespace sherman_morrison

#endif  // C++20
