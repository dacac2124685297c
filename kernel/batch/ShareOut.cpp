/*
 * Keeps one scratch per calling thread, built on its first call.
 */
#include "ShareOut.hpp"

namespace sm_batch {

ThreadScratch& callerScratch() noexcept {
  thread_local ThreadScratch scratch;
  return scratch;
}

}  // namespace sm_batch
