// A population of walkers for the batch's tests: W inverses of order n, each
// with updates of its own (so that two walkers mixed up show), and what one
// SM_update call per walker gives.
#pragma once

#include <sherman_morrison.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"

namespace kernel_test {

class Population {
 public:
  Population(std::uint32_t walkers, std::uint32_t n, std::uint32_t m, std::uint64_t seed = 5)
      : n_(n), m_(m), columns_(m) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> small(-0.3, 0.3);
    for (std::uint32_t k = 0; k < m; ++k) columns_[k] = 1 + (k * 3) % n;
    for (std::uint32_t w = 0; w < walkers; ++w) {
      updates_.emplace_back(n * m);
      for (double& value : updates_.back()) value = small(random);
    }
    for (std::uint32_t w = 0; w < walkers; ++w) {
      std::vector<double> inverse = identity(n);
      SM_update(inverse.data(), n, n, m, updates_[w].data(), n, columns_.data(), 0.0, nullptr,
                nullptr);
      expected_.push_back(inverse);
    }
    restore();
  }

  // Every walker back at the identity.
  void restore() {
    inverses_.assign(updates_.size(), identity(n_));
    problems_.clear();
    for (std::size_t w = 0; w < inverses_.size(); ++w)
      problems_.push_back({inverses_[w].data(), n_, n_, m_, updates_[w].data(), n_,
                           columns_.data(), 0.0});
    outcomes_.assign(inverses_.size(), SM_Outcome{});
  }

  SM_Status run(std::int32_t threads) {
    return SM_updateBatch(problems_.data(), outcomes_.data(), problems_.size(), threads);
  }

  // Every walker's inverse is what its SM_update call gave, bit for bit.
  bool updated() const {
    for (std::size_t w = 0; w < inverses_.size(); ++w)
      if (outcomes_[w].status != SM_SUCCESS || !sameBits(expected_[w], inverses_[w])) return false;
    return true;
  }

 private:
  std::uint32_t n_, m_;
  std::vector<std::uint32_t> columns_;
  std::vector<std::vector<double>> updates_, inverses_, expected_;
  std::vector<SM_Problem> problems_;
  std::vector<SM_Outcome> outcomes_;
};

}  // namespace kernel_test
