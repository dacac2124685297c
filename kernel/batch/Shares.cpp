#include "Shares.hpp"

#include <algorithm>
#include <new>

namespace sm_batch {
namespace {

// How far one run moves a weight toward what the thread did: far enough to
// follow a core taken by another program within a few calls, not so far
// that one hiccup moves many problems.
constexpr double kLearning = 0.3;
// No thread's share shrinks to nothing: one that was late once gets work,
// shows its speed again, and its weight grows back.
constexpr double kLeastWeight = 0.05;

}  // namespace

bool Shares::reserve(unsigned parts) noexcept {
  if (parts <= capacity_) return true;
  std::unique_ptr<Share[]> room(new (std::nothrow) Share[parts]);
  std::unique_ptr<double[]> weights(new (std::nothrow) double[parts]);
  if (!room || !weights) return false;
  std::fill(weights.get(), weights.get() + parts, 1.0);
  std::copy(weights_.get(), weights_.get() + capacity_, weights.get());
  shares_ = std::move(room);
  weights_ = std::move(weights);
  capacity_ = parts;
  return true;
}

void Shares::divideEvenly(std::size_t count, unsigned parts) noexcept {
  double weights = 0.0;
  for (unsigned t = 0; t < parts; ++t) weights += weights_[t];
  parts_ = parts;
  double weightsUpTo = 0.0;
  std::size_t item = 0;
  for (unsigned t = 0; t < parts; ++t) {
    Share& share = shares_[t];
    share.first = item;
    share.next.store(item, std::memory_order_relaxed);
    share.done = 0.0;
    weightsUpTo += weights_[t];
    // The items up to the bound, as divide() counts them one cost at a time.
    const double bound = static_cast<double>(count) * (weightsUpTo / weights);
    const std::size_t upTo = bound >= static_cast<double>(count) || t + 1 == parts
                                 ? count
                                 : static_cast<std::size_t>(bound);
    item = upTo > item ? upTo : item;
    share.end = item;
  }
}

void Shares::learn() noexcept {
  double done = 0.0, weights = 0.0;
  for (unsigned t = 0; t < parts_; ++t) {
    done += shares_[t].done;
    weights += weights_[t];
  }
  if (done <= 0.0) return;
  for (unsigned t = 0; t < parts_; ++t) {
    const double shown = weights * (shares_[t].done / done);
    weights_[t] = std::max(kLeastWeight, (1.0 - kLearning) * weights_[t] + kLearning * shown);
  }
}

void Shares::forget() noexcept { std::fill(weights_.get(), weights_.get() + capacity_, 1.0); }

}  // namespace sm_batch
