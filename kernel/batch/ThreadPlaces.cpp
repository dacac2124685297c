/*
 * Turns OpenMP's place list into a processor set for one worker, returning false wherever no
 * usable set comes out.
 */
#include "ThreadPlaces.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

#include <vector>

namespace sm_batch {

bool placeForPart(unsigned part, cpu_set_t& processors) noexcept {
#ifdef _OPENMP
  const omp_proc_bind_t binding = omp_get_proc_bind();
  if (binding == omp_proc_bind_false || binding == omp_proc_bind_master) return false;
  const int places = omp_get_num_places();
  if (places <= 0) return false;
  const int own = omp_get_place_num();  // -1 for a thread OpenMP did not bind
  // With 4 places and the caller on place 3, part 2 wraps to place 1; an unbound caller counts
  // from 0.
  const int place = static_cast<int>((static_cast<unsigned>(own < 0 ? 0 : own) + part) %
                                     static_cast<unsigned>(places));
  const int count = omp_get_place_num_procs(place);
  if (count <= 0) return false;
  // The vector's allocation may throw, which noexcept would turn into termination.
  try {
    std::vector<int> ids(static_cast<std::size_t>(count));
    omp_get_place_proc_ids(place, ids.data());
    CPU_ZERO(&processors);
    for (int id : ids)
      if (id >= 0 && id < CPU_SETSIZE) CPU_SET(id, &processors);
  } catch (...) {
    return false;
  }
  // Ids beyond the set's range were skipped, so it may be empty.
  return CPU_COUNT(&processors) > 0;
#else
  (void)part;
  (void)processors;
  return false;
#endif
}

}  // namespace sm_batch
