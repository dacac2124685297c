// The determinant ratios of a batch: SM_updateRatio for every problem,
// shared out over OpenMP threads as the batched update shares its problems.
// Each call only reads its problem's arrays and writes its own outcome.
#include <cstddef>
#include <cstdint>

#include "sherman_morrison.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

SM_Outcome ratioOf(const SM_Problem& p) {
  SM_Outcome outcome{};
  outcome.ratio = {1.0, 0.0, 0.5, 1};
  outcome.status = SM_updateRatio(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates,
                                  p.Updates_ld, p.Updates_index, p.Threshold, &outcome.ratio,
                                  &outcome.failure);
  if (outcome.status != SM_SUCCESS) outcome.ratio = {1.0, 0.0, 0.5, 1};
  return outcome;
}

// A ratio costs O(m^2 n), far less than an update: problems go to the
// threads in chunks of a few, which keeps the hand-out small beside them.
constexpr int kChunk = 4;

void ratiosOfAll(const SM_Problem* Problems, SM_Outcome* Outcomes, std::ptrdiff_t count,
                 std::int32_t N_threads) {
#ifdef _OPENMP
  if (count == 0) return;  // num_threads must be positive
  int threads = N_threads > 0 ? N_threads : omp_get_max_threads();
  if (count < threads) threads = static_cast<int>(count);
#pragma omp parallel for num_threads(threads) schedule(dynamic, kChunk)
#else
  (void)N_threads;
#endif
  for (std::ptrdiff_t i = 0; i < count; ++i) Outcomes[i] = ratioOf(Problems[i]);
}

}  // namespace

extern "C" {

SM_Status SM_updateRatioBatch(const SM_Problem* Problems, SM_Outcome* Outcomes,
                              std::size_t N_problems, std::int32_t N_threads) {
  if ((N_problems > 0 && (Problems == nullptr || Outcomes == nullptr)) || N_threads < 0 ||
      N_problems > static_cast<std::size_t>(PTRDIFF_MAX))
    return SM_INVALID_ARGUMENT;
  ratiosOfAll(Problems, Outcomes, static_cast<std::ptrdiff_t>(N_problems), N_threads);
  for (std::size_t i = 0; i < N_problems; ++i)
    if (Outcomes[i].status != SM_SUCCESS) return Outcomes[i].status;
  return SM_SUCCESS;
}
}
