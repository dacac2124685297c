// A population of walkers for the batch's tests: W inverses of order n, each
// with updates of its own (so that two walkers mixed up show), and what one
// call per walker gives, for each batched entry: SM_updateBatch against
// SM_update, SM_updateRatioBatch against SM_updateRatio (the inverses left
// as they were), and SM_updateComplexBatch against SM_updateComplex on the
// same walkers made complex.
#pragma once

#include <sherman_morrison.h>
#include <sherman_morrison_complex.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"

namespace kernel_test {

enum class BatchEntry { update, ratio, complex };
inline const char* nameOf(BatchEntry entry) {
  return entry == BatchEntry::update  ? "SM_updateBatch"
         : entry == BatchEntry::ratio ? "SM_updateRatioBatch"
                                      : "SM_updateComplexBatch";
}
// For the names of parameterised tests and their messages.
inline std::ostream& operator<<(std::ostream& out, BatchEntry entry) { return out << nameOf(entry); }
inline constexpr BatchEntry kBatchEntries[] = {BatchEntry::update, BatchEntry::ratio,
                                               BatchEntry::complex};

class Population {
 public:
  using C = std::complex<double>;

  Population(std::uint32_t walkers, std::uint32_t n, std::uint32_t m, std::uint64_t seed = 5)
      : n_(n), m_(m), columns_(m) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> small(-0.3, 0.3);
    for (std::uint32_t k = 0; k < m; ++k) columns_[k] = 1 + (k * 3) % n;
    for (std::uint32_t w = 0; w < walkers; ++w) {
      updates_.emplace_back(n * m);
      complexUpdates_.emplace_back(n * m);
      for (std::size_t i = 0; i < updates_.back().size(); ++i) {
        updates_.back()[i] = small(random);
        complexUpdates_.back()[i] = C(updates_.back()[i], small(random));
      }
    }
    for (std::uint32_t w = 0; w < walkers; ++w) {
      std::vector<double> inverse = identity(n);
      SM_updateRatio(inverse.data(), n, n, m, updates_[w].data(), n, columns_.data(), 0.0,
                     &expectedRatios_.emplace_back(), nullptr);
      SM_update(inverse.data(), n, n, m, updates_[w].data(), n, columns_.data(), 0.0, nullptr,
                nullptr);
      expected_.push_back(inverse);
      std::vector<C> complexInverse = complexIdentity();
      SM_updateComplex(complexInverse.data(), n, n, m, complexUpdates_[w].data(), n,
                       columns_.data(), 0.0, nullptr, nullptr);
      expectedComplex_.push_back(complexInverse);
    }
    restore();
  }

  // Every walker back at the identity.
  void restore() {
    inverses_.assign(updates_.size(), identity(n_));
    complexInverses_.assign(updates_.size(), complexIdentity());
    problems_.clear();
    complexProblems_.clear();
    for (std::size_t w = 0; w < inverses_.size(); ++w) {
      problems_.push_back({inverses_[w].data(), n_, n_, m_, updates_[w].data(), n_,
                           columns_.data(), 0.0});
      complexProblems_.push_back({complexInverses_[w].data(), n_, n_, m_,
                                  complexUpdates_[w].data(), n_, columns_.data(), 0.0});
    }
    outcomes_.assign(inverses_.size(), SM_Outcome{});
    complexOutcomes_.assign(inverses_.size(), SM_ComplexOutcome{});
  }

  SM_Status run(std::int32_t threads, BatchEntry entry = BatchEntry::update) {
    switch (entry) {
      case BatchEntry::ratio:
        return SM_updateRatioBatch(problems_.data(), outcomes_.data(), problems_.size(), threads);
      case BatchEntry::complex:
        return SM_updateComplexBatch(complexProblems_.data(), complexOutcomes_.data(),
                                     complexProblems_.size(), threads);
      case BatchEntry::update:
        break;
    }
    return SM_updateBatch(problems_.data(), outcomes_.data(), problems_.size(), threads);
  }

  // Every walker's outcome is what its own call gave, bit for bit: its
  // inverse (the ratio batch leaves it at the identity), its ratio.
  bool updated(BatchEntry entry = BatchEntry::update) const {
    for (std::size_t w = 0; w < inverses_.size(); ++w) {
      const bool right =
          entry == BatchEntry::update
              ? outcomes_[w].status == SM_SUCCESS && sameBits(expected_[w], inverses_[w])
          : entry == BatchEntry::ratio
              ? outcomes_[w].status == SM_SUCCESS &&
                    sameBits(identity(n_), inverses_[w]) &&
                    std::memcmp(&expectedRatios_[w], &outcomes_[w].ratio,
                                sizeof(SM_DeterminantRatio)) == 0
              : complexOutcomes_[w].status == SM_SUCCESS &&
                    std::memcmp(expectedComplex_[w].data(), complexInverses_[w].data(),
                                expectedComplex_[w].size() * sizeof(C)) == 0;
      if (!right) return false;
    }
    return true;
  }

 private:
  std::vector<C> complexIdentity() const {
    std::vector<C> matrix(std::size_t{n_} * n_);
    for (std::uint32_t i = 0; i < n_; ++i) matrix[std::size_t{i} * n_ + i] = 1.0;
    return matrix;
  }

  std::uint32_t n_, m_;
  std::vector<std::uint32_t> columns_;
  std::vector<std::vector<double>> updates_, inverses_, expected_;
  std::vector<SM_DeterminantRatio> expectedRatios_;
  std::vector<std::vector<C>> complexUpdates_, complexInverses_, expectedComplex_;
  std::vector<SM_Problem> problems_;
  std::vector<SM_Outcome> outcomes_;
  std::vector<SM_ComplexProblem> complexProblems_;
  std::vector<SM_ComplexOutcome> complexOutcomes_;
};

}  // namespace kernel_test
