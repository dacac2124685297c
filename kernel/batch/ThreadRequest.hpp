// How many threads a batch asks for, in OpenMP's terms: the count the
// caller gives, or OpenMP's default for a parallel region started here.
#pragma once

#include <cstdint>

namespace sm_batch {

// N_threads (> 0), or for 0 OpenMP's default (omp_set_num_threads, else
// OMP_NUM_THREADS, else one a processor); at most OMP_THREAD_LIMIT. 1 inside
// an active OpenMP parallel region when no further level may be active (a
// nested region would get one thread there), and 1 in a build without
// OpenMP.
unsigned requestedThreads(std::int32_t N_threads) noexcept;

}  // namespace sm_batch
