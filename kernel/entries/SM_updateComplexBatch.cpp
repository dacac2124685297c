// The complex batched entry: one checked complex update per problem, shared
// out over OpenMP threads as SM_updateBatch shares its problems. Each update
// keeps no state and touches only its own problem's arrays and outcome and
// its thread's scratch, so every outcome is that of the call on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "sherman_morrison_complex.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

const SM_ComplexDeterminantRatio kRatioOne{{1.0, 0.0}, 0.0, 0.0, {0.5, 0.0}, 1};

// One thread's scratch, kept from one problem to the next, grown when a
// problem needs more.
class ThreadScratch {
 public:
  // A block of at least `bytes` bytes, or null when none can be had.
  void* reserve(std::size_t bytes) {
    if (bytes > bytes_) {
      block_.reset();
      bytes_ = 0;
      block_.reset(new (std::nothrow) unsigned char[bytes]);
      if (block_) bytes_ = bytes;
    }
    return block_.get();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::unique_ptr<unsigned char[]> block_;
  std::size_t bytes_ = 0;
};

// The update in the thread's scratch, or through SM_updateComplex where the
// sizes are ones it rejects or no block can be had: both entries give the
// same outcome for the same problem.
SM_ComplexOutcome solve(const SM_ComplexProblem& p, ThreadScratch& scratch) {
  SM_ComplexOutcome outcome{};
  outcome.ratio = kRatioOne;
  const std::size_t bytes =
      SM_updateComplexWorkspaceSize(p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates_ld);
  void* block = bytes == 0 ? nullptr : scratch.reserve(bytes);
  if (block)
    outcome.status = SM_updateComplexInWorkspace(
        p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
        p.Updates_index, p.Threshold, &outcome.ratio, &outcome.failure, block, scratch.bytes());
  else
    outcome.status = SM_updateComplex(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                      p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                      &outcome.ratio, &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = kRatioOne;
  return outcome;
}

void solveAll(const SM_ComplexProblem* Problems, SM_ComplexOutcome* Outcomes,
              std::ptrdiff_t count, std::int32_t N_threads) {
#ifdef _OPENMP
  if (count == 0) return;  // num_threads must be positive
  int threads = N_threads > 0 ? N_threads : omp_get_max_threads();
  if (count < threads) threads = static_cast<int>(count);
#pragma omp parallel num_threads(threads)
#else
  (void)N_threads;
#endif
  {
    ThreadScratch scratch;
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 1)
#endif
    for (std::ptrdiff_t i = 0; i < count; ++i) Outcomes[i] = solve(Problems[i], scratch);
  }
}

}  // namespace

extern "C" {

SM_Status SM_updateComplexBatch(const SM_ComplexProblem* Problems, SM_ComplexOutcome* Outcomes,
                                std::size_t N_problems, std::int32_t N_threads) {
  if ((N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) || N_threads < 0 ||
      N_problems > static_cast<std::size_t>(PTRDIFF_MAX))
    return SM_INVALID_ARGUMENT;
  solveAll(Problems, Outcomes, static_cast<std::ptrdiff_t>(N_problems), N_threads);
  for (std::size_t i = 0; i < N_problems; ++i)
    if (Outcomes[i].status != SM_SUCCESS) return Outcomes[i].status;
  return SM_SUCCESS;
}
}
