// The batched entry: one checked update per problem, shared out over OpenMP
// threads. Each update keeps no state and touches only its own problem's
// arrays and outcome and its thread's scratch, so the threads share nothing
// but the read-only problem list, and every outcome is that of the call on
// its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "sherman_morrison.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// One thread's scratch, kept from one problem to the next: a batch of
// problems of one size asks the free store once per thread instead of once
// per problem, and the block stays in that thread's caches.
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

// The update in the thread's scratch, or through SM_update where the sizes
// are ones it rejects (no workspace size) or no block can be had: the two
// entries give the same outcome for the same problem, and SM_update reports
// either case as the call on its own would.
SM_Outcome solve(const SM_Problem& p, ThreadScratch& scratch) {
  SM_Outcome outcome{};
  outcome.ratio = {1.0, 0.0, 0.5, 1};
  const std::size_t bytes =
      SM_updateWorkspaceSize(p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates_ld);
  void* block = bytes == 0 ? nullptr : scratch.reserve(bytes);
  if (block)
    outcome.status = SM_updateInWorkspace(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates,
                                          p.Updates, p.Updates_ld, p.Updates_index, p.Threshold,
                                          &outcome.ratio, &outcome.failure, block,
                                          scratch.bytes());
  else
    outcome.status = SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates,
                               p.Updates_ld, p.Updates_index, p.Threshold, &outcome.ratio,
                               &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = {1.0, 0.0, 0.5, 1};
  return outcome;
}

// One problem at a time to whichever thread is free: problems of mixed
// sizes then balance, and a problem costs far more than the hand-out.
void solveAll(const SM_Problem* Problems, SM_Outcome* Outcomes, std::ptrdiff_t count,
              std::int32_t N_threads) {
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

SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes, std::size_t N_problems,
                         std::int32_t N_threads) {
  if ((N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) || N_threads < 0 ||
      N_problems > static_cast<std::size_t>(PTRDIFF_MAX))
    return SM_INVALID_ARGUMENT;
  solveAll(Problems, Outcomes, static_cast<std::ptrdiff_t>(N_problems), N_threads);
  for (std::size_t i = 0; i < N_problems; ++i)
    if (Outcomes[i].status != SM_SUCCESS) return Outcomes[i].status;
  return SM_SUCCESS;
}
}
