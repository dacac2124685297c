// The walkers of the throughput benchmark and the batched entry or BLAS peer
// that updates them on T threads.
#include "BatchWalkers.hpp"

#include <cmath>
#include <cstring>

namespace bench {

Walkers::Walkers(BatchKind kind, const Problem& problem, std::uint32_t count)
    : kind_(kind), p_(problem) {
  if (kind_ == BatchKind::Kernel) {
    inverses_.assign(count, p_.S_inv);
    outcomes_.resize(count);
    // Each problem keeps a raw pointer into its walker's inverse, so inverses_ is filled first and
    // must not be resized afterwards; all of them share the update vectors in p_, which has to
    // outlive this object.
    for (std::vector<double>& inverse : inverses_)
      problems_.push_back({inverse.data(), p_.n, p_.n, p_.m, p_.Updates.data(), p_.n,
                           p_.Updates_index.data(), 0.0});
    return;
  }
  const MethodKind method = kind_ == BatchKind::RankOne ? MethodKind::RankOne : MethodKind::Woodbury;
  for (std::uint32_t w = 0; w < count; ++w) peers_.push_back(std::make_unique<Method>(method, p_));
}

void Walkers::restore() {
  // Copies into the existing buffers, so the pointers held by problems_ stay valid.
  for (std::vector<double>& inverse : inverses_)
    std::memcpy(inverse.data(), p_.S_inv.data(), inverse.size() * sizeof(double));
  for (auto& peer : peers_) peer->restore();
}

bool Walkers::run(int threads) {
  if (kind_ == BatchKind::Kernel)
    return SM_updateBatch(problems_.data(), outcomes_.data(), problems_.size(), threads) ==
           SM_SUCCESS;
  const long count = static_cast<long>(peers_.size());
  // Each thread counts its own failures and the reduction adds them up, so a failed walker does
  // not stop the others.
  int failures = 0;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) reduction(+ : failures)
  for (long w = 0; w < count; ++w) failures += !peers_[w]->run();
  return failures == 0;
}

// The constructor fills either inverses_ or peers_, so the loop over the other one does nothing.
bool Walkers::resultsMatch() const {
  for (const std::vector<double>& inverse : inverses_)
    if (std::memcmp(inverse.data(), p_.expected.data(), inverse.size() * sizeof(double)) != 0)
      return false;
  for (const auto& peer : peers_) {
    const std::vector<double> result = peer->result();
    double difference = 0.0, size = 0.0;
    for (std::size_t i = 0; i < result.size(); ++i) {
      difference = std::fmax(difference, std::fabs(result[i] - p_.expected[i]));
      size = std::fmax(size, std::fabs(p_.expected[i]));
    }
    // The tolerance scales with the largest expected entry: if that is 50, a difference of up to
    // 5e-8 passes.
    if (difference > 1e-9 * size) return false;
  }
  return true;
}

}  // namespace bench
