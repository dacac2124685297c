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
  const double items = static_cast<double>(count);
  // The items up to the bound, as divide() counts them one cost at a time.
  cutAt(count, parts, [items, count](std::size_t item, double fraction) {
    const double bound = items * fraction;
    const std::size_t upTo = bound >= items ? count : static_cast<std::size_t>(bound);
    return upTo > item ? upTo : item;
  });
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
