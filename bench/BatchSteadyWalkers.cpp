// The walker population of the steady-state benchmark and the three ways of
// stepping it.
#include "BatchSteadyWalkers.hpp"

#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace bench {

// Keeps one set of inverses per order and steps it in place, by batches, by a loop of single calls
// or by plain copying. SteadySteps holds references and raw pointers into a population and a
// problem, so both must outlive it. The matrices are not reloaded between series or between cases
// of the same order, so each step has to undo its own updates. Only batchMatches works on matrices
// of its own.
SteadyPopulation::SteadyPopulation(std::uint32_t n) : n_(n) {
  const std::vector<double>& S_inv = problemFor(n, 1).S_inv;  // the same S for every m
  // Widened before multiplying: at n = 3000 the product is 4.32e9, which no longer fits 32 bits.
  inverses_.resize(std::size_t{kSteadyWalkers} * n * n);
  for (std::uint32_t w = 0; w < kSteadyWalkers; ++w)
    std::memcpy(inverse(w), S_inv.data(), S_inv.size() * sizeof(double));
}

double* SteadyPopulation::spare(std::uint32_t w) {
  // The first call fills the spares of all walkers at once and so changes the vector; it must not
  // happen while several threads call this.
  if (spares_.empty()) spares_ = inverses_;
  return spares_.data() + std::size_t{w} * n_ * n_;
}

SteadyPopulation& populationFor(std::uint32_t n) {
  // Populations live until the program ends. The map has no lock, so calls must come from one
  // thread at a time.
  static std::map<std::uint32_t, std::unique_ptr<SteadyPopulation>> made;
  auto& population = made[n];
  if (!population) population = std::make_unique<SteadyPopulation>(n);
  return *population;
}

SteadySteps::SteadySteps(SteadyPopulation& population, const Problem& problem)
    : population_(population), problem_(problem), negated_(problem.Updates) {
  for (double& value : negated_) value = -value;
  const std::uint32_t n = problem.n, m = problem.m;
  for (std::uint32_t w = 0; w < kSteadyWalkers; ++w) {
    double* inverse = population.inverse(w);
    forward_.push_back({inverse, n, n, m, problem.Updates.data(), n, problem.Updates_index.data(), 0.0});
    // These entries point into negated_, which must keep its buffer for as long as backward_ is
    // used.
    backward_.push_back({inverse, n, n, m, negated_.data(), n, problem.Updates_index.data(), 0.0});
  }
  outcomes_.resize(kSteadyWalkers);
}

bool SteadySteps::run(SteadyKind kind, int threads, std::uint32_t steps) {
  switch (kind) {
    case SteadyKind::Batch: return runBatches(threads, steps);
    case SteadyKind::UserLoop: return runUserLoop(threads, steps);
    case SteadyKind::Copy: runCopy(threads, steps); return true;
  }
  return false;
}

bool SteadySteps::runBatches(int threads, std::uint32_t steps) {
  bool succeeded = true;
  for (std::uint32_t step = 0; step < steps; ++step) {
    // The call is evaluated whatever succeeded already holds, so the remaining half-steps still
    // run after a failure and one failure is enough to make the result false.
    succeeded &= SM_updateBatch(forward_.data(), outcomes_.data(), kSteadyWalkers, threads) == SM_SUCCESS;
    succeeded &= SM_updateBatch(backward_.data(), outcomes_.data(), kSteadyWalkers, threads) == SM_SUCCESS;
  }
  return succeeded;
}

bool SteadySteps::runUserLoop(int threads, std::uint32_t steps) {
  const std::uint32_t n = problem_.n, m = problem_.m;
  const std::size_t bytes = SM_updateWorkspaceSize(n, n, m, n);
  const std::uint32_t* columns = problem_.Updates_index.data();
  int failures = 0;
#pragma omp parallel num_threads(threads) reduction(+ : failures)
  {
    void* workspace = std::malloc(bytes);
    // Every thread runs both outer loops and only the walkers are shared out. The barrier that
    // ends each omp for keeps the negatives from starting before the updates have reached all
    // walkers.
    for (std::uint32_t step = 0; step < steps; ++step)
      for (const double* updates : {problem_.Updates.data(), static_cast<const double*>(negated_.data())}) {
#pragma omp for schedule(static)
        for (std::uint32_t w = 0; w < kSteadyWalkers; ++w) {
          SM_DeterminantRatio ratio;
          SM_Failure failure;
          failures += SM_updateInWorkspace(population_.inverse(w), n, n, m, updates, n, columns,
                                           0.0, &ratio, &failure, workspace, bytes) != SM_SUCCESS;
        }
      }
    std::free(workspace);
  }
  return failures == 0;
}

void SteadySteps::runCopy(int threads, std::uint32_t steps) {
  const std::size_t bytes = std::size_t{problem_.n} * problem_.n * sizeof(double);
  for (std::uint32_t w = 0; w < kSteadyWalkers; ++w) population_.spare(w);  // made outside the region
  // Without a barrier between half-steps (each thread copies the same
  // walkers every time): the copy shows what memory gives, not what a
  // barrier on a shared machine costs.
#pragma omp parallel num_threads(threads)
  for (std::uint32_t step = 0; step < steps; ++step) {
#pragma omp for schedule(static) nowait
    // Static loops of equal length in one parallel region give a thread the same walkers, so even
    // without a wait it copies back only spares it has written itself.
    for (std::uint32_t w = 0; w < kSteadyWalkers; ++w)
      std::memcpy(population_.spare(w), population_.inverse(w), bytes);
#pragma omp for schedule(static) nowait
    for (std::uint32_t w = 0; w < kSteadyWalkers; ++w)
      std::memcpy(population_.inverse(w), population_.spare(w), bytes);
  }
}

bool SteadySteps::batchMatches(int threads) const {
  constexpr std::uint32_t kChecked = 24;
  const std::uint32_t n = problem_.n;
  // The updates are applied here without being undone, which would leave the shared population
  // changed for later measurements.
  std::vector<std::vector<double>> inverses(kChecked, problem_.S_inv);
  std::vector<SM_Problem> problems;
  for (auto& inverse : inverses)
    problems.push_back({inverse.data(), n, n, problem_.m, problem_.Updates.data(), n,
                        problem_.Updates_index.data(), 0.0});
  std::vector<SM_Outcome> outcomes(kChecked);
  if (SM_updateBatch(problems.data(), outcomes.data(), kChecked, threads) != SM_SUCCESS) return false;
  // memcmp compares bytes, so 0.0 against -0.0 counts as a difference although == calls them
  // equal.
  for (const auto& inverse : inverses)
    if (std::memcmp(inverse.data(), problem_.expected.data(), inverse.size() * sizeof(double)) != 0)
      return false;
  return true;
}

}  // namespace bench
