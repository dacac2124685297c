// MaponiA3, the by-value entry, and MaponiA3_f, its by-reference entry: the
// whole update on the caller's arrays, ending the run at a break-down.
#include "SM_MaponiA3.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UpdateInverse.hpp"

namespace {

constexpr int kBreakdownExitStatus = 2;

// The run ends with status 2 whether or not the line can be written: with
// standard output a pipe whose reader has gone, the write fails with EPIPE
// instead of ending the process by SIGPIPE, as the process ends next anyway.
[[noreturn]] void endRunAtBreakdown() {
  std::signal(SIGPIPE, SIG_IGN);
  std::fputs("Break-down occured. Exiting...\n", stdout);
  std::fflush(stdout);
  std::exit(kBreakdownExitStatus);
}

// The array base address from the first member of a descriptor record (or of
// any object that begins with it, such as a plain pointer variable).
const void* baseAddress(const void* record) {
  const void* base;
  std::memcpy(&base, record, sizeof base);
  return base;
}

}  // namespace

extern "C" {

void MaponiA3(double* Slater_inv, std::uint32_t Dim, std::uint32_t N_updates,
              const double* Updates, const std::uint32_t* Updates_index) {
  const sm_kernel::UpdateCall call{Slater_inv, Dim, Dim, N_updates, Updates, Dim, Updates_index};
  // The scratch is released before the run ends at a break-down.
  if (sm_kernel::updateInverse(call, sm_kernel::kZeroAtPivotSteps, nullptr).update != 0)
    endRunAtBreakdown();
}

void MaponiA3_f(const void* linSlater_inv, const std::uint32_t* Dim,
                const std::uint32_t* N_updates, const void* linUpdates,
                const void* Updates_index) {
  double* slater_inv = static_cast<double*>(const_cast<void*>(baseAddress(linSlater_inv)));
  std::uint32_t dim = *Dim;
  std::uint32_t n_updates = *N_updates;
  const double* updates = static_cast<const double*>(baseAddress(linUpdates));
  const std::uint32_t* updates_index =
      static_cast<const std::uint32_t*>(baseAddress(Updates_index));
  MaponiA3(slater_inv, dim, n_updates, updates, updates_index);
}
}
