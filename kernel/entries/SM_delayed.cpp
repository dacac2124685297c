// The delayed updates of one inverse, for C callers: an SM_Delayed in
// storage of the caller's (SM_delayedSize says how much), checked at every
// entry, over the object of DelayedUpdates.hpp.
#include <cstddef>
#include <cstdint>

#include "CheckedArguments.hpp"
#include "DelayedUpdates.hpp"
#include "DeterminantRatio.hpp"
#include "PivotSteps.hpp"
#include "sherman_morrison.h"

namespace {

using sm_kernel::DelayedUpdates;
using sm_kernel::invalid;

// The handle is the object's own address under another type, so a null handle stays null and the
// entries can test it after the conversion.
DelayedUpdates* objectOf(SM_Delayed* Delayed) { return reinterpret_cast<DelayedUpdates*>(Delayed); }

// The first of the inverse's arguments, the delay and the threshold out of
// range, as SM_update checks them with Delay updates; SM_ARGUMENT_NONE if
// none is.
SM_Failure checkSizes(const double* Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                      std::uint32_t Delay, double Threshold) {
  // checkArguments only compares this address with null and reads nothing through it, so one
  // double can stand for Delay columns.
  const double standIn = 0.0;
  SM_Failure failure = sm_kernel::checkArguments(Slater_inv, Slater_inv_ld, Dim, Delay, &standIn,
                                                 Dim, nullptr, Threshold);
  // Without column numbers the check stops at them: every size before them
  // passed, and the threshold is checked on its own.
  if (failure.argument == SM_ARGUMENT_UPDATES_INDEX)
    failure = invalid(Threshold >= 0.0 ? SM_ARGUMENT_NONE : SM_ARGUMENT_THRESHOLD);
  // A delay that is too large comes back under the names of the updates: Dim 1000 with Delay
  // 5000000 gives a product of 5000000000, above UINT32_MAX, hence SM_ARGUMENT_N_UPDATES. With Dim
  // as the spacing, SM_ARGUMENT_UPDATES_LD can only mean an extent too large.
  if (failure.argument == SM_ARGUMENT_N_UPDATES || failure.argument == SM_ARGUMENT_UPDATES_LD)
    failure = invalid(SM_ARGUMENT_DELAY);
  // With no updates checkArguments accepts the null column numbers and goes on to the threshold,
  // so a zero delay has to be caught here, and a bad threshold is reported ahead of it.
  if (failure.argument == SM_ARGUMENT_NONE && Delay == 0) failure = invalid(SM_ARGUMENT_DELAY);
  return failure;
}

SM_Status refuse(std::int32_t argument, SM_Failure* Failure) {
  if (Failure) *Failure = invalid(argument);
  return SM_INVALID_ARGUMENT;
}

// The outcome of applying the pending moves.
SM_Status applied(DelayedUpdates& delayed, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  // Kept local so that a break-down leaves the caller's Ratio as it was.
  SM_DeterminantRatio ratio;
  const sm_kernel::Breakdown breakdown = delayed.apply(Ratio ? &ratio : nullptr);
  if (Failure) *Failure = {SM_ARGUMENT_NONE, breakdown.update, breakdown.denominator};
  if (breakdown.update != 0) return SM_BREAKDOWN;
  if (Ratio) *Ratio = ratio;
  return SM_SUCCESS;
}

}  // namespace

extern "C" {

// The spacing and threshold passed here are in range, so 0 means that Dim or Delay is not.
std::size_t SM_delayedSize(std::uint32_t Dim, std::uint32_t Delay) {
  const double standIn = 0.0;
  if (checkSizes(&standIn, Dim, Dim, Delay, 0.0).argument != SM_ARGUMENT_NONE) return 0;
  return DelayedUpdates::bytesFor(Dim, Delay);
}

SM_Status SM_delayedStart(void* Storage, std::size_t Storage_bytes, const double* Slater_inv,
                          std::uint32_t Slater_inv_ld, std::uint32_t Dim, std::uint32_t Delay,
                          double Threshold, SM_Delayed** Delayed, SM_Failure* Failure) {
  if (Storage == nullptr) return refuse(SM_ARGUMENT_STORAGE, Failure);
  const SM_Failure failure = checkSizes(Slater_inv, Slater_inv_ld, Dim, Delay, Threshold);
  if (failure.argument != SM_ARGUMENT_NONE) return refuse(failure.argument, Failure);
  // Asked only once the sizes have passed, so bytesFor never sees a Dim or Delay out of range.
  if (Storage_bytes < DelayedUpdates::bytesFor(Dim, Delay))
    return refuse(SM_ARGUMENT_STORAGE_BYTES, Failure);
  if (Delayed == nullptr) return refuse(SM_ARGUMENT_DELAYED, Failure);
  *Delayed = reinterpret_cast<SM_Delayed*>(
      DelayedUpdates::start(Storage, Slater_inv, Slater_inv_ld, Dim, Delay, Threshold));
  if (Failure) *Failure = invalid(SM_ARGUMENT_NONE);
  return SM_SUCCESS;
}

SM_Status SM_delayedPropose(SM_Delayed* Delayed, std::uint32_t Column, const double* Update,
                            SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  DelayedUpdates* delayed = objectOf(Delayed);
  if (delayed == nullptr || delayed->full()) return refuse(SM_ARGUMENT_DELAYED, Failure);
  if (Column < 1 || Column > delayed->order()) return refuse(SM_ARGUMENT_COLUMN, Failure);
  if (Update == nullptr) return refuse(SM_ARGUMENT_UPDATE, Failure);
  // Callers count columns from 1 and propose from 0: Column 1 becomes 0.
  const double ratio = delayed->propose(Column - 1, Update);
  if (sm_kernel::breaksDown(ratio, delayed->threshold())) {
    delayed->discardProposal();
    // The number the move would have had among the pending ones: with 3 pending, 4 is reported.
    if (Failure) *Failure = {SM_ARGUMENT_NONE, delayed->pending() + 1, ratio};
    return SM_BREAKDOWN;
  }
  if (Ratio) {
    // A product of this single factor puts the plain double into the form of SM_DeterminantRatio.
    sm_kernel::RatioProduct product;
    product.multiply(ratio);
    *Ratio = product.ratio();
  }
  if (Failure) *Failure = invalid(SM_ARGUMENT_NONE);
  return SM_SUCCESS;
}

// Ratio is written only when this move fills the delay and the apply that follows succeeds;
// otherwise it keeps its old value, even on SM_SUCCESS.
SM_Status SM_delayedAccept(SM_Delayed* Delayed, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  DelayedUpdates* delayed = objectOf(Delayed);
  if (delayed == nullptr || !delayed->proposed()) return refuse(SM_ARGUMENT_DELAYED, Failure);
  delayed->accept();
  if (delayed->full()) return applied(*delayed, Ratio, Failure);
  if (Failure) *Failure = invalid(SM_ARGUMENT_NONE);
  return SM_SUCCESS;
}

SM_Status SM_delayedApply(SM_Delayed* Delayed, SM_DeterminantRatio* Ratio, SM_Failure* Failure) {
  DelayedUpdates* delayed = objectOf(Delayed);
  if (delayed == nullptr) return refuse(SM_ARGUMENT_DELAYED, Failure);
  return applied(*delayed, Ratio, Failure);
}

SM_Status SM_delayedInverse(SM_Delayed* Delayed, const double** Slater_inv, SM_Failure* Failure) {
  DelayedUpdates* delayed = objectOf(Delayed);
  if (delayed == nullptr) return refuse(SM_ARGUMENT_DELAYED, Failure);
  // Tested before the apply, so that a refused call leaves the pending moves pending.
  if (Slater_inv == nullptr) return refuse(SM_ARGUMENT_SLATER_INV, Failure);
  // The pointer is handed out after a break-down too, so the caller has to look at the status as
  // well.
  const SM_Status status = applied(*delayed, nullptr, Failure);
  *Slater_inv = delayed->inverse();
  return status;
}

std::uint32_t SM_delayedPending(const SM_Delayed* Delayed) {
  const auto* delayed = reinterpret_cast<const DelayedUpdates*>(Delayed);
  return delayed == nullptr ? 0 : delayed->pending();
}

void SM_delayedDiscard(SM_Delayed* Delayed) {
  if (DelayedUpdates* delayed = objectOf(Delayed)) delayed->discard();
}
}
