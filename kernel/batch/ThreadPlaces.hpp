// Where the batch's threads run when OpenMP binds its own. A program that
// sets OMP_PROC_BIND has its first thread bound to one place (a core, by
// OMP_PLACES) from the start, and threads started from it would inherit
// that one place: every worker of the batch on the caller's core.
#pragma once

#include <sched.h>

namespace sm_batch {

// The processors of the place where part `part` (1, 2, ...) of every run
// goes: the places after the calling thread's, one a part, round the list,
// as OMP_PROC_BIND=close places a team (the pool's thread count changes
// from batch to batch, its threads stay). False where OpenMP binds no
// thread, or binds a team to its first thread's place (primary), where the
// worker takes the calling thread's processors as it would anyway; and in a
// build without OpenMP.
bool placeForPart(unsigned part, cpu_set_t& processors) noexcept;

}  // namespace sm_batch
