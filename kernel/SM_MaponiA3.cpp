// The update kernel: Maponi's Algorithm 3 over the updates of some columns of
// a matrix whose inverse is known, and its by-reference entry.
//
// Three stages: y_{0,k} = S^-1 u_k for every update (InitialVectors); the
// pivot steps, which pick the next update by the largest |denominator| and
// carry the y vectors one level on (PivotSteps); the product of the rank-one
// factors with S^-1 (ColumnFactors). The order of every sum and the
// association of every expression are those of the dense formulation, so
// that results agree bit for bit with any faithful transcription of it; each
// stage says why its shortcuts keep them.
#include "SM_MaponiA3.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ColumnFactors.hpp"
#include "InitialVectors.hpp"
#include "PivotSteps.hpp"
#include "VectorSteps.hpp"

namespace {

using namespace sm_kernel;

// Every scratch array is obtained with new[] and held by its owner until the
// call ends, so nothing outlives the call, not even when a storage request
// throws std::bad_alloc half-way.
template <typename T>
using Owned = std::unique_ptr<T[]>;

constexpr int kBreakdownExitStatus = 2;

// All the scratch of one call, O(m * n) values: one y vector per update,
// carried level by level in place and in the end holding its factor's
// vector, and a few column vectors.
struct Scratch {
  Owned<std::uint32_t> p;               // m + 1: the order of the updates
  Owned<double> breakdown;              // m + 1: the magnitudes of one pivot search
  Owned<double> y;                      // m vectors of n, see UpdateVectors
  Owned<double> panelCopy;              // kPanelCopySize
  Owned<Factor> factors;                // m
  Owned<double> work, spare, scales, pivotRows, gathered, coefficients;  // see ProductScratch
  Owned<const double*> scaleRows, factorRows;
};

// Obtains everything before anything is computed, so that no request can
// fail once the caller's inverse is being written. p[i] = i; breakdown all
// +0.0.
Scratch obtainScratch(std::uint32_t n, std::uint32_t m) {
  Scratch scratch;
  scratch.p.reset(new std::uint32_t[m + 1]);
  for (std::uint32_t i = 0; i <= m; i++) scratch.p[i] = i;
  scratch.breakdown.reset(new double[m + 1]());
  const std::size_t stride = vectorStride(n);
  scratch.y.reset(new double[m * stride]);
  scratch.panelCopy.reset(new double[kPanelCopySize]);
  scratch.factors.reset(new Factor[m]);
  scratch.work.reset(new double[kColumnsTogether * (std::size_t{n} + kSlotSlack)]);
  scratch.spare.reset(new double[n]);
  scratch.scales.reset(new double[kColumnsTogether * std::size_t{m}]);
  scratch.pivotRows.reset(new double[kColumnsTogether * std::size_t{m}]);
  scratch.scaleRows.reset(new const double*[m]);
  scratch.factorRows.reset(new const double*[m]);
  scratch.gathered.reset(new double[kColumnsTogether]);
  scratch.coefficients.reset(new double[m]);
  return scratch;
}

// The whole computation. Returns false at a break-down, with Slater_inv as it
// was; Slater_inv is written only by the last stage, which cannot fail. All
// scratch is released on return.
bool updateInverse(double* Slater_inv, std::uint32_t n, std::uint32_t m, const double* Updates,
                   const std::uint32_t* Updates_index) {
  Scratch scratch = obtainScratch(n, m);
  if (m == 0) return true;  // no factor: the inverse stays as it is, bit for bit
  const VectorSteps& steps = chooseVectorSteps();
  const UpdateVectors y{scratch.y.get(), vectorStride(n)};
  computeInitialVectors(Slater_inv, n, m, Updates, y, scratch.panelCopy.get(), steps);
  if (!choosePivotsAndCarry(n, m, Updates_index, scratch.p.get(), scratch.breakdown.get(), y))
    return false;
  const bool allClean =
      prepareFactors(n, m, Updates_index, scratch.p.get(), y, scratch.factors.get());
  applyFactors(Slater_inv, n, m, scratch.factors.get(), allClean,
               ProductScratch{scratch.work.get(), scratch.spare.get(), scratch.scales.get(),
                              scratch.pivotRows.get(), scratch.scaleRows.get(),
                              scratch.factorRows.get(), scratch.gathered.get(),
                              scratch.coefficients.get()},
               steps);
  return true;
}

[[noreturn]] void endRunAtBreakdown() {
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
  // The scratch is released before the run ends at a break-down.
  if (!updateInverse(Slater_inv, Dim, N_updates, Updates, Updates_index)) endRunAtBreakdown();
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
