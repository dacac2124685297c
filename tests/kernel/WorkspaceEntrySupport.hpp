// SM_updateInWorkspace called as SM_update is, for the tests that hold it
// to SM_update's results: a workspace of the size the query gives (or a
// little less, or none), starting at a chosen distance from a 64-byte
// boundary, and filled beforehand with bytes that read as NaNs, so that a
// part read before it is written shows in the result.
#pragma once

#include <sherman_morrison.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kernel_test {

struct WorkspaceEntry {
  std::size_t offset = 0;       // bytes past a 64-byte boundary
  std::size_t shortBy = 0;      // bytes fewer than the query asks for
  bool null = false;            // no workspace at all, its size as asked for

  SM_Status operator()(double* Slater_inv, std::uint32_t Slater_inv_ld, std::uint32_t Dim,
                       std::uint32_t N_updates, const double* Updates, std::uint32_t Updates_ld,
                       const std::uint32_t* Updates_index, double Threshold,
                       SM_DeterminantRatio* Ratio, SM_Failure* Failure) const {
    const std::size_t bytes = SM_updateWorkspaceSize(Slater_inv_ld, Dim, N_updates, Updates_ld);
    std::vector<unsigned char> storage(bytes + 128, 0xff);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage.data());
    void* workspace = storage.data() + (64 - start % 64) % 64 + offset;
    return SM_updateInWorkspace(Slater_inv, Slater_inv_ld, Dim, N_updates, Updates, Updates_ld,
                                Updates_index, Threshold, Ratio, Failure,
                                null ? nullptr : workspace, bytes - shortBy);
  }
};

}  // namespace kernel_test
