// Only OpenMP's settings are read here; the batch's threads are the
// library's own (WorkerPool.hpp), so no OpenMP team is ever started.
#include "ThreadRequest.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace sm_batch {

unsigned requestedThreads(std::int32_t N_threads) noexcept {
#ifdef _OPENMP
  if (omp_get_active_level() >= omp_get_max_active_levels()) return 1;
  const int wanted = N_threads > 0 ? N_threads : omp_get_max_threads();
  const int limit = omp_get_thread_limit();
  return static_cast<unsigned>(wanted < limit ? wanted : limit);
#else
  (void)N_threads;
  return 1;
#endif
}

}  // namespace sm_batch
