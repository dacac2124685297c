// The steady-state walker workload: a population of 480 walkers of order n,
// each with its own inverse, stepped again and again. A step applies the m
// updates to every walker and then their negatives, which give each matrix
// back, with no copy in between, as a simulation does. Three ways to run a
// series of steps on T threads:
//   - SM_updateBatch, one batch per half-step over the whole population;
//   - the user's loop: one OpenMP region around the whole series, each
//     thread with a workspace of its own obtained once, and in it, for each
//     half-step, `omp for schedule(static)` over the walkers, each calling
//     SM_updateInWorkspace;
//   - a parallel copy of the inverses that moves the bytes a step's two
//     calls must move at the least (each inverse read and written twice),
//     each thread the same walkers with no barrier: the ceiling memory
//     traffic puts on a step.
#pragma once

#include <cstdint>
#include <vector>

#include "Problem.hpp"
#include "sherman_morrison.h"

namespace bench {

enum class SteadyKind { Batch, UserLoop, Copy };

struct SteadyMethodInfo {
  SteadyKind kind;
  const char* name;   // in benchmark names
  const char* label;  // in the summary
};

inline constexpr SteadyMethodInfo kSteadyMethods[] = {
    {SteadyKind::Batch, "SM_updateBatch", "SM_updateBatch"},
    {SteadyKind::UserLoop, "UserLoop", "user's loop"},
    {SteadyKind::Copy, "Copy", "copy"},
};

inline constexpr std::uint32_t kSteadyWalkers = 480;

// The inverses of order n, shared by every m and method: every step leaves
// them as it found them, to rounding.
class SteadyPopulation {
 public:
  explicit SteadyPopulation(std::uint32_t n);
  std::uint32_t n() const { return n_; }
  double* inverse(std::uint32_t w) { return inverses_.data() + std::size_t{w} * n_ * n_; }
  double* spare(std::uint32_t w);  // the copy's second home, made on first use

 private:
  std::uint32_t n_;
  std::vector<double> inverses_, spares_;
};

// The population of order n, made the first time it is asked for.
SteadyPopulation& populationFor(std::uint32_t n);

// The updates of one (n, m) case and their negatives, and the batches'
// problem lists over the population.
class SteadySteps {
 public:
  SteadySteps(SteadyPopulation& population, const Problem& problem);

  // `steps` steps of the population on `threads` threads. False if an
  // update did not succeed.
  bool run(SteadyKind kind, int threads, std::uint32_t steps);

  // Whether one batch on `threads` threads gives MaponiA3's result, bit for
  // bit, on fresh copies of S^-1 (checked apart from the population).
  bool batchMatches(int threads) const;

 private:
  bool runBatches(int threads, std::uint32_t steps);
  bool runUserLoop(int threads, std::uint32_t steps);
  void runCopy(int threads, std::uint32_t steps);

  SteadyPopulation& population_;
  const Problem& problem_;
  std::vector<double> negated_;
  std::vector<SM_Problem> forward_, backward_;
  std::vector<SM_Outcome> outcomes_;
};

}  // namespace bench
